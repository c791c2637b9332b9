// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/monitor/MonitorView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "ui/toolkit/TextCodec.h"

namespace zavaz3 {

namespace {

// The room a text box keeps around its text: left and right, below the last line and above the
// first while that is at the top of the view.
constexpr int kMargin = 4;

// The byte is read as Latin-1; an underscore counts as part of a word.
bool WordCharacter(char byte) {
  return QChar::fromLatin1(byte).isLetterOrNumber() || byte == '_';
}

}  // namespace

MonitorView::MonitorView(int line_limit, QWidget* parent)
    : QAbstractScrollArea(parent), lines_(line_limit) {
  // Strong focus lets the view take key presses for scrolling and copying.
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  // A step of 1 makes the vertical bar's value count lines, not pixels.
  verticalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setSingleStep(20);
  Refit();
}

void MonitorView::Clear() {
  lines_.Clear();
  anchor_ = head_ = Spot{};
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  Refit();
}

void MonitorView::Sync() {
  // Refit runs only when Append was called since the last one; resizes and font changes refit on
  // their own.
  if (appended_) Refit();
}

// A line at a time, as a text box scrolls: the bar's maximum leaves the last line, and the room
// below it, in view.
void MonitorView::Refit() {
  appended_ = false;
  const int height = LineHeight();
  // The whole lines that fit between the margins; with a 300-pixel viewport and 15-pixel lines
  // that is (300 - 8 - 1) / 15 = 19.
  const int fit = std::max(1, (viewport()->height() - 2 * kMargin - 1) / height);
  QScrollBar* vertical = verticalScrollBar();
  vertical->setPageStep(fit);
  // The maximum puts the last line at the bottom: 100 lines with 19 that fit give a top line of at
  // most 81.
  vertical->setRange(0, std::max(0, lines_.Count() - fit));
  const QFontMetricsF metrics(font());
  // The width of the widest line is taken as its byte count times the advance of '0', which treats
  // every character as equally wide.
  const double widest = static_cast<double>(lines_.Widest()) * metrics.horizontalAdvance('0');
  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setPageStep(viewport()->width());
  horizontal->setRange(0,
                       std::max(0, static_cast<int>(widest + 2 * kMargin) - viewport()->width()));
  viewport()->update();
}

int MonitorView::TopSpace(int top_line) {
  // The top margin shows only while the oldest kept line is the top one, and scrolls away with it.
  return top_line == 0 ? kMargin : 0;
}

int MonitorView::LineHeight() const {
  const QFontMetricsF metrics(font());
  // Leading is added only when it is positive, and the height is at least 1 pixel, so divisions by
  // it are safe.
  return std::max(1, static_cast<int>(std::ceil(metrics.ascent() + metrics.descent() +
                                                std::max(0.0, metrics.leading()))));
}

QString MonitorView::LineText(std::int64_t number) const {
  // Numbers count from the last Clear, so subtracting Dropped gives the index among the kept
  // lines; the line must still be kept.
  return FrameText(lines_.Line(static_cast<int>(number - lines_.Dropped())));
}

int MonitorView::ColumnX(std::string_view line, int column) const {
  const QFontMetricsF metrics(font());
  const double x = metrics.horizontalAdvance(FrameText(line.substr(0, std::size_t(column))));
  // The x of a column in viewport coordinates: the margin less the horizontal scroll, plus the
  // rounded advance of the bytes before it.
  return kMargin - horizontalScrollBar()->value() + static_cast<int>(std::lround(x));
}

MonitorView::Spot MonitorView::SpotAt(QPoint pos) const {
  const std::int64_t first = lines_.Dropped();
  const int top = verticalScrollBar()->value();
  const std::int64_t row = top + static_cast<std::int64_t>(std::floor(
                                     static_cast<double>(pos.y() - TopSpace(top)) / LineHeight()));
  // Above the text, the spot is the start of the oldest kept line; below it, the end of the last
  // line.
  if (row < 0) return {first, 0};
  const std::string_view last = lines_.Line(lines_.Count() - 1);
  if (row >= lines_.Count()) return {first + lines_.Count() - 1, static_cast<int>(last.size())};
  const std::string_view line = lines_.Line(static_cast<int>(row));
  const QFontMetricsF metrics(font());
  double x = pos.x() + horizontalScrollBar()->value() - kMargin;
  int column = 0;
  for (; column < static_cast<int>(line.size()); ++column) {
    const double advance = metrics.horizontalAdvance(QChar::fromLatin1(line[column]));
    // A column is chosen at half a character's advance: with an advance of 8, x = 5 passes the
    // first character and x = 3 stays before it.
    if (x < advance / 2) break;
    x -= advance;
  }
  return {first + row, column};
}

void MonitorView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.setFont(font());
  const QPalette& colours = palette();
  // As a text box shows it: in the active colours while it has the focus.
  const QPalette::ColorGroup selection = hasFocus() ? QPalette::Active : QPalette::Inactive;
  const QFontMetricsF metrics(font());
  const int height = LineHeight();
  const int top = verticalScrollBar()->value();
  const int space = TopSpace(top);
  // Rows are counted from the space above the first; this is one past the last row that the
  // repainted area reaches.
  const int rows = (event->rect().bottom() - space) / height + 1;
  // Spots compare by line, then column, so from and to hold whichever way the selection was
  // dragged.
  const Spot from = std::min(anchor_, head_);
  const Spot to = std::max(anchor_, head_);
  const int x0 = kMargin - horizontalScrollBar()->value();
  for (int row = std::max(0, (event->rect().top() - space) / height);
       row < rows && top + row < lines_.Count(); ++row) {
    // Selection spots hold numbers counted since Clear, so a selection stays on its lines when
    // older lines give way.
    const std::int64_t number = lines_.Dropped() + top + row;
    const std::string_view line = lines_.Line(top + row);
    const QString text = FrameText(line);
    const int y = space + row * height;
    const QPointF baseline(x0, y + metrics.ascent());
    painter.setPen(colours.color(QPalette::Text));
    painter.drawText(baseline, text);
    // Lines outside the selection are drawn once, in the text colour only.
    if (!HasSelection() || number < from.line || number > to.line) continue;
    // The selected part again, in the selection's colours; a selection that goes on past the
    // line's end shows a space's width more.
    const int left = number == from.line ? ColumnX(line, from.column) : x0;
    int right = number == to.line ? ColumnX(line, to.column)
                                  : ColumnX(line, static_cast<int>(line.size())) +
                                        static_cast<int>(metrics.horizontalAdvance(' '));
    if (right <= left) continue;
    const QRect band(left, y, right - left, height);
    painter.fillRect(band, colours.brush(selection, QPalette::Highlight));
    painter.save();
    // Clipping the second drawing to the band recolours just the selected characters.
    painter.setClipRect(band);
    painter.setPen(colours.color(selection, QPalette::HighlightedText));
    painter.drawText(baseline, text);
    painter.restore();
  }
}

void MonitorView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  Refit();
}

void MonitorView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) Refit();
}

void MonitorView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  head_ = SpotAt(event->position().toPoint());
  // With Shift, the anchor stays and the selection is extended to the click.
  if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = head_;
  selecting_ = true;
  viewport()->update();
}

// Dragged past an edge, the view scrolls on with each move.
void MonitorView::mouseMoveEvent(QMouseEvent* event) {
  if (!selecting_) return;
  const QPoint pos = event->position().toPoint();
  const QRect room = viewport()->rect();
  // Each move past an edge scrolls one step, so scrolling goes on only while the mouse keeps
  // moving.
  if (pos.y() < room.top()) verticalScrollBar()->triggerAction(QScrollBar::SliderSingleStepSub);
  if (pos.y() > room.bottom()) verticalScrollBar()->triggerAction(QScrollBar::SliderSingleStepAdd);
  if (pos.x() < room.left()) horizontalScrollBar()->triggerAction(QScrollBar::SliderSingleStepSub);
  if (pos.x() > room.right()) {
    horizontalScrollBar()->triggerAction(QScrollBar::SliderSingleStepAdd);
  }
  head_ = SpotAt(pos);
  viewport()->update();
}

void MonitorView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !selecting_) return;
  selecting_ = false;
  // The selection goes to the X11 primary selection when the drag ends, not on each move.
  PlaceSelectionOnX11();
}

void MonitorView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const Spot spot = SpotAt(event->position().toPoint());
  const std::string_view line = lines_.Line(static_cast<int>(spot.line - lines_.Dropped()));
  int begin = spot.column;
  int end = spot.column;
  // On a word character, the selection grows both ways over word characters: clicking column 2 of
  // "ab_c d" selects columns 0 to 4. Another character selects just itself, and at the line end
  // the selection is empty.
  if (end < static_cast<int>(line.size()) && WordCharacter(line[end])) {
    while (begin > 0 && WordCharacter(line[begin - 1])) --begin;
    while (end < static_cast<int>(line.size()) && WordCharacter(line[end])) ++end;
  } else if (end < static_cast<int>(line.size())) {
    ++end;
  }
  anchor_ = {spot.line, begin};
  head_ = {spot.line, end};
  selecting_ = false;
  viewport()->update();
  PlaceSelectionOnX11();
}

void MonitorView::keyPressEvent(QKeyEvent* event) {
  QScrollBar* vertical = verticalScrollBar();
  QScrollBar* horizontal = horizontalScrollBar();
  const bool control = event->modifiers() & Qt::ControlModifier;
  if (event->matches(QKeySequence::Copy)) {
    Copy();
  } else if (event->matches(QKeySequence::SelectAll)) {
    SelectAll();
  } else if (event->key() == Qt::Key_Up) {
    vertical->triggerAction(QScrollBar::SliderSingleStepSub);
  } else if (event->key() == Qt::Key_Down) {
    vertical->triggerAction(QScrollBar::SliderSingleStepAdd);
  } else if (event->key() == Qt::Key_PageUp) {
    vertical->triggerAction(QScrollBar::SliderPageStepSub);
  } else if (event->key() == Qt::Key_PageDown) {
    vertical->triggerAction(QScrollBar::SliderPageStepAdd);
  } else if (event->key() == Qt::Key_Left) {
    horizontal->triggerAction(QScrollBar::SliderSingleStepSub);
  } else if (event->key() == Qt::Key_Right) {
    horizontal->triggerAction(QScrollBar::SliderSingleStepAdd);
  } else if (event->key() == Qt::Key_Home) {
    (control ? vertical : horizontal)->triggerAction(QScrollBar::SliderToMinimum);
  } else if (event->key() == Qt::Key_End) {
    (control ? vertical : horizontal)->triggerAction(QScrollBar::SliderToMaximum);
  } else {
    // Ignored keys go on to the parent widget.
    event->ignore();
  }
}

void MonitorView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copy = menu.addAction(tr("&Copy"), QKeySequence::Copy, this, [this] { Copy(); });
  // Copy stays in the menu but is disabled without a selection.
  copy->setEnabled(HasSelection());
  menu.addSeparator();
  menu.addAction(tr("Select All"), QKeySequence::SelectAll, this, [this] { SelectAll(); });
  menu.exec(event->globalPos());
}

void MonitorView::SelectAll() {
  const std::int64_t last = lines_.Dropped() + lines_.Count() - 1;
  anchor_ = {lines_.Dropped(), 0};
  // The selection reaches the end of the open last line.
  head_ = {last, static_cast<int>(lines_.Line(lines_.Count() - 1).size())};
  viewport()->update();
  PlaceSelectionOnX11();
}

QString MonitorView::SelectedText() const {
  // Lines that gave way since they were selected are left out.
  const Spot from = std::max(std::min(anchor_, head_), Spot{lines_.Dropped(), 0});
  const Spot to = std::max(anchor_, head_);
  // Empty when nothing is selected or every selected line has given way.
  if (!HasSelection() || to <= from) return {};
  QString text;
  for (std::int64_t number = from.line; number <= to.line; ++number) {
    const QString line = LineText(number);
    const int begin = number == from.line ? std::min(from.column, int(line.size())) : 0;
    const int end = number == to.line ? std::min(to.column, int(line.size())) : int(line.size());
    // Lines are joined by LF here, unlike the CR LF of MonitorLines::Text.
    if (number > from.line) text += QLatin1Char('\n');
    text += line.mid(begin, std::max(0, end - begin));
  }
  return text;
}

void MonitorView::Copy() const {
  if (HasSelection()) QApplication::clipboard()->setText(SelectedText());
}

void MonitorView::PlaceSelectionOnX11() const {
  QClipboard* clipboard = QApplication::clipboard();
  // Only platforms with a primary selection (X11) take the text; elsewhere this does nothing.
  if (HasSelection() && clipboard->supportsSelection()) {
    clipboard->setText(SelectedText(), QClipboard::Selection);
  }
}

}  // namespace zavaz3
