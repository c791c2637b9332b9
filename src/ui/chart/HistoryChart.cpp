// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart/HistoryChart.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QStyleOptionFocusRect>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/chart/ChartAlarmPainter.h"
#include "ui/chart/ChartHitTest.h"
#include "ui/chart/ChartLabels.h"
#include "ui/chart/ChartSeriesPainter.h"
#include "ui/toolkit/TextCodec.h"

namespace zavaz3 {
namespace {

// The tip for a pointer over no row. ToolTipAt falls back to it when RowUnder finds nothing, and
// leaveEvent restores it.
const char* const kDefaultTip = "graphical value";
const QColor kPlotBackground(255, 255, 255);
const QColor kFrameColour(96, 96, 96);

// One notch of the wheel (120 eighths of a degree) shows this many times fewer or more rows.
constexpr double kZoomPerNotch = 1.25;
constexpr double kEighthsPerNotch = 120;

// The rows to show after `notches` wheel notches away from the user (negative: towards): each
// shows kZoomPerNotch times fewer rows, or more, and at least one row fewer or more, so that a
// few rows zoom too.
int RowsAfterNotches(int count, double notches) {
  // Worked numbers: 100 rows and one notch in give 100 × 1.25⁻¹ = 80; one notch out gives 125.
  // Nothing here bounds the result: one row zoomed in gives 0, and ZoomAround receives that value
  // as it is.
  int wanted = static_cast<int>(std::lround(count * std::pow(kZoomPerNotch, -notches)));
  // Small counts otherwise stall. For 2 rows and one notch in, lround(1.6) = 2, so the step makes
  // it 1. For 1 row and one notch out, lround(1.25) = 1, so it becomes 2. A fraction of a notch
  // from a fine-grained wheel also rounds back to the count and so moves one row.
  if (wanted == count) wanted += notches > 0 ? -1 : 1;
  return wanted;
}

}  // namespace

HistoryChart::HistoryChart(char decimal_separator, QWidget* parent)
    : QWidget(parent), decimal_separator_(decimal_separator) {
  setObjectName("MSChart1");
  setToolTip(kDefaultTip);
  // Tracking delivers mouseMoveEvent with no button down, so the tool tip follows the pointer row
  // by row.
  setMouseTracking(true);
  // paintEvent fills the whole widget with the window colour first, so Qt need not clear it
  // beforehand.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Keyboard focus is needed for keyPressEvent's zoom and pan keys, and for the focus frame drawn
  // in paintEvent.
  setFocusPolicy(Qt::StrongFocus);
}

bool HistoryChart::ChartSingleSeries(const RecordStore& records, int k, bool bars) {
  // The model is rebuilt before ZoomFollow, which reads the new series and row count. Unlike the
  // two- and three-series variants, this one repaints only when the rebuild completed.
  const bool completed = zavaz3::ChartSingleSeries(model_, records, k, bars);
  ZoomFollow();
  if (completed) update();
  return completed;
}

bool HistoryChart::ChartTwoSeries(const RecordStore& records, int a, int b) {
  const bool completed = zavaz3::ChartTwoSeries(model_, records, a, b);
  ZoomFollow();
  update();
  return completed;
}

bool HistoryChart::ChartThreeSeries(const RecordStore& records, int a, int b, int c) {
  const bool completed = zavaz3::ChartThreeSeries(model_, records, a, b, c);
  ZoomFollow();
  update();
  return completed;
}

void HistoryChart::ChartClear() {
  // The axis choice belongs to the view, set by SetTimeAxis, not to the chart data, so it survives
  // the reset. ZoomFollow then sees no series and no rows.
  const bool time_axis = model_.time_axis;
  model_ = {};
  model_.time_axis = time_axis;
  ZoomFollow();
  update();
}

void HistoryChart::AlarmsShow(const AlarmHistory* history) {
  alarms_ = history;
  update();
}

void HistoryChart::SetTimeAxis(bool on) {
  model_.time_axis = on;
  ZoomReset();
}

void HistoryChart::ZoomFollow() {
  QStringList legends;
  for (const ChartSeries& series : model_.series) legends << FrameText(series.legend);
  // What the chart shows, for those who look at widgets from outside (the widget map).
  setProperty(kLegendProperty, legends.join('|'));
  // The legends are compared in order, through the legend member. Lists of different length never
  // count as equal.
  const bool same_series =
      std::ranges::equal(model_.series, zoomed_legends_, {}, &ChartSeries::legend);
  // The time zoom is touched only when there are rows and an index, because its bounds are read
  // from the index. Otherwise it keeps its earlier span.
  const bool timed = model_.rows > 0 && model_.index;
  // zoom_.Rows() is the row count the zoom was last given. With 500 rows, a rebuild to 501 rows of
  // the same legends resizes. A drop to 400 rows, or other legends, resets the zoom to show all.
  if (same_series && model_.rows >= zoom_.Rows()) {
    zoom_.Resize(model_.rows);
    if (timed) time_zoom_.Resize(model_.index->LastTime());
    return;
  }
  // Record which series the new zoom belongs to, for the comparison at the next rebuild.
  zoomed_legends_.clear();
  for (const ChartSeries& series : model_.series) zoomed_legends_.push_back(series.legend);
  zoom_.Reset(model_.rows);
  if (timed) time_zoom_.Reset(model_.index->FirstTime(), model_.index->LastTime());
}

ChartLayout HistoryChart::Layout() const {
  // This uses the widget's font metrics. paintEvent builds its own layout from the painter's.
  return ChartLayout(model_, zoom_, size(), fontMetrics(), decimal_separator_, time_zoom_);
}

void HistoryChart::ZoomReset() {
  zoom_.Reset(model_.rows);
  if (model_.rows > 0 && model_.index) {
    time_zoom_.Reset(model_.index->FirstTime(), model_.index->LastTime());
  }
  update();
}

void HistoryChart::ZoomBy(int offset, int width, double notches) {
  if (!model_.time_axis) {
    return zoom_.ZoomAround(offset, width, RowsAfterNotches(zoom_.Count(), notches));
  }
  // On time there is no one-step minimum. A span of 60000 ms and one notch in give 48000 ms; one
  // notch out gives 75000 ms.
  const double span = time_zoom_.Span() * std::pow(kZoomPerNotch, -notches);
  time_zoom_.ZoomAround(offset, width, static_cast<std::int64_t>(std::llround(span)));
}

void HistoryChart::PanStep(int direction) {
  // Steps are a tenth of the view, but at least one. 25 rows in view move 2 rows; 5 rows move 1.
  // On time, the step is at least 1 ms.
  if (!model_.time_axis)
    return zoom_.PanTo(zoom_.First() + direction * std::max(1, zoom_.Count() / 10));
  time_zoom_.PanTo(time_zoom_.First() +
                   direction * std::max<std::int64_t>(1, time_zoom_.Span() / 10));
}

QString HistoryChart::ToolTipAt(QPoint pos) const {
  const std::optional<int> row = RowUnder(Layout(), pos);
  return row ? RowToolTip(model_, *row, decimal_separator_) : QString(kDefaultTip);
}

void HistoryChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The full fill is needed because of WA_OpaquePaintEvent. The drawing order puts the alarms over
  // the series, and the frame over everything.
  painter.fillRect(rect(), palette().window());
  const ChartLayout layout(model_, zoom_, size(), painter.fontMetrics(), decimal_separator_,
                           time_zoom_);
  painter.fillRect(layout.Plot(), kPlotBackground);
  // With no rows, only the plot background, the legend and the frame are drawn.
  if (model_.rows > 0) {
    DrawValueAxis(painter, layout);
    DrawSeries(painter, model_, layout);
    if (alarms_ != nullptr) DrawAlarmLayer(painter, model_, layout, *alarms_);
    DrawRowAxis(painter, layout);
  }
  if (layout.Legend()) DrawLegend(painter, model_, layout);
  painter.setPen(kFrameColour);
  painter.setBrush(Qt::NoBrush);
  // A QRect's right edge is left + width − 1, so the shrunk rectangle keeps the one-pixel outline
  // inside the plot.
  painter.drawRect(layout.Plot().adjusted(0, 0, -1, -1));
  if (hasFocus()) {  // the keys zoom and move it
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.state |= QStyle::State_KeyboardFocusChange;
    focus.rect = rect().adjusted(1, 1, -1, -1);
    focus.backgroundColor = palette().color(QPalette::Window);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
  }
}

void HistoryChart::ToolTipFollow(QPointF pos, QPoint global) {
  const QString tip = ToolTipAt(pos.toPoint());
  // The tip is set only when its text changes.
  if (tip == toolTip()) return;
  setToolTip(tip);
  // A tip already showing is replaced at once. Otherwise the new text appears at the next hover,
  // through the property.
  if (QToolTip::isVisible()) QToolTip::showText(global, tip, this);
}

void HistoryChart::mouseMoveEvent(QMouseEvent* event) {
  if (drag_ && (event->buttons() & Qt::LeftButton)) {
    const ChartLayout layout = Layout();
    // The offset is measured from where the button went down, not from the last event, so rounding
    // does not build up. Moving the pointer left gives a positive offset and later rows. For
    // example, 50 px left across a 500 px plot with 100 rows in view gives +10 rows.
    const double pixels = drag_->x - event->position().x();
    const int first = zoom_.First();
    const std::int64_t first_ms = time_zoom_.First();
    if (model_.time_axis) {
      time_zoom_.PanTo(drag_->first_ms + static_cast<std::int64_t>(std::llround(
                                             pixels * time_zoom_.Span() / layout.Plot().width())));
    } else {
      const double rows = pixels * zoom_.Count() / layout.Plot().width();
      zoom_.PanTo(drag_->first + static_cast<int>(std::lround(rows)));
    }
    // Both starting points were read before panning, so a drag that changes neither zoom causes no
    // repaint.
    if (zoom_.First() != first || time_zoom_.First() != first_ms) update();
  }
  ToolTipFollow(event->position(), event->globalPosition().toPoint());
}

void HistoryChart::mousePressEvent(QMouseEvent* event) {
  // Only a left press inside the plot starts a drag. Other presses go to QWidget.
  if (event->button() != Qt::LeftButton || !Layout().Plot().contains(event->position().toPoint())) {
    return QWidget::mousePressEvent(event);
  }
  // Both zooms' starting points are recorded whichever axis is active, so the drag can pan either
  // one.
  drag_ = Drag{event->position().x(), zoom_.First(), time_zoom_.First()};
  // The closed hand shows only while the active axis reports Zoomed().
  if (model_.time_axis ? time_zoom_.Zoomed() : zoom_.Zoomed()) setCursor(Qt::ClosedHandCursor);
}

void HistoryChart::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  // Moves after the release no longer pan. mouseMoveEvent also checks that the left button is
  // held.
  drag_.reset();
  unsetCursor();
}

void HistoryChart::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  ZoomReset();
  // The rows under the pointer changed, so the tip is refreshed without waiting for a move.
  ToolTipFollow(event->position(), event->globalPosition().toPoint());
}

void HistoryChart::wheelEvent(QWheelEvent* event) {
  const ChartLayout layout = Layout();
  const QPoint pos = event->position().toPoint();
  // angleDelta is in eighths of a degree. A y of 240 gives 2 notches, which zoom in; −120 gives
  // one notch out.
  const double notches = event->angleDelta().y() / kEighthsPerNotch;
  if (model_.rows == 0 || notches == 0 || !layout.Plot().contains(pos)) {
    // Unused wheel events go to QWidget, so a parent can still scroll.
    return QWidget::wheelEvent(event);
  }
  // The offset is measured from the plot's left edge, so the zoom stays centred under the pointer.
  ZoomBy(pos.x() - layout.Plot().left(), layout.Plot().width(), notches);
  update();
  ToolTipFollow(event->position(), event->globalPosition().toPoint());
  event->accept();
}

// The keyboard does what the mouse does: + and - zoom around the middle of the plot, the arrows
// move a tenth of the rows in view, Home and End go to the first and the last rows, 0 shows all.
void HistoryChart::keyPressEvent(QKeyEvent* event) {
  const int width = Layout().Plot().width();
  switch (event->key()) {
    case Qt::Key_Plus:
    // Key_Equal also zooms in, which covers + on layouts where it shares the = key and needs
    // Shift.
    case Qt::Key_Equal:
      ZoomBy(width / 2, width, 1);
      break;
    case Qt::Key_Minus:
      ZoomBy(width / 2, width, -1);
      break;
    case Qt::Key_Left:
      PanStep(-1);
      break;
    case Qt::Key_Right:
      PanStep(1);
      break;
    case Qt::Key_Home:
      // Both zooms move whichever axis is shown. The time zoom is given the extreme int64 values
      // as its targets.
      zoom_.PanTo(0);
      time_zoom_.PanTo(std::numeric_limits<std::int64_t>::min());
      break;
    case Qt::Key_End:
      zoom_.PanTo(zoom_.Rows());
      time_zoom_.PanTo(std::numeric_limits<std::int64_t>::max());
      break;
    case Qt::Key_0:
      ZoomReset();
      break;
    default:
      // Keys not handled here go to QWidget and are not accepted. Handled keys repaint.
      return QWidget::keyPressEvent(event);
  }
  update();
  event->accept();
}

void HistoryChart::leaveEvent(QEvent*) {
  // Leaving restores the default, so a stale row's tip is not shown when the pointer comes back.
  setToolTip(kDefaultTip);
}

}  // namespace zavaz3
