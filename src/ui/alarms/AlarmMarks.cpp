// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/alarms/AlarmMarks.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>

#include <algorithm>

#include "ui/ParameterPanel.h"
#include "ui/toolkit/TextCodec.h"

namespace zavaz3 {

namespace {

// Pen width of the value box frame. The badge is also placed this many pixels, plus one, in from
// the right edge and is kept clear of the frame at top and bottom.
constexpr int kFrameWidth = 2;

}  // namespace

// Ok, and any value the switch does not name, falls through to a default-constructed QColor, which
// is invalid.
QColor AlarmColour(AlarmLevel level) {
  switch (level) {
    case AlarmLevel::Ok:
      break;
    case AlarmLevel::Warning:
      return {255, 176, 0};
    case AlarmLevel::Critical:
      return {214, 0, 0};
  }
  return {};
}

void AlarmBadgePaint(QPainter& painter, const QRectF& rect, AlarmLevel level) {
  // Nothing is drawn at ok. save() and restore() return the pen, brush, font and hints to the
  // caller's state, so a frame drawn before this call is not disturbed.
  if (level == AlarmLevel::Ok) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(AlarmColour(level));
  painter.drawRoundedRect(rect, 2, 2);
  QFont font = painter.font();
  font.setBold(true);
  // Text is 3 px shorter than the badge and at least 6 px. For example, a 14 px badge gives 11 px
  // text, and a 7 px badge gives 6 px text.
  font.setPixelSize(std::max(6, static_cast<int>(rect.height()) - 3));
  painter.setFont(font);
  // White text on the red badge, black on the amber one.
  painter.setPen(level == AlarmLevel::Critical ? Qt::white : Qt::black);
  painter.drawText(rect, Qt::AlignCenter, level == AlarmLevel::Critical ? "!!" : "!");
  painter.restore();
}

// The mark is a child of the marked widget, so it moves with it. Clicks pass through it to the
// widget. It starts hidden because level_ starts at ok.
AlarmMark::AlarmMark(QWidget* marked, Style style) : QWidget(marked), style_(style) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setGeometry(marked->rect());
  setProperty("alarmLevel", QString::fromLatin1(AlarmLevelWord(level_)));
  // Lets the mark see the marked widget's resize events, which eventFilter uses to keep covering
  // it.
  marked->installEventFilter(this);
  hide();
}

void AlarmMark::LevelSet(AlarmLevel level) {
  // A repeated level changes nothing, so no property update and no repaint.
  if (level == level_) return;
  level_ = level;
  setProperty("alarmLevel", QString::fromLatin1(AlarmLevelWord(level)));
  setVisible(level != AlarmLevel::Ok);
  update();
}

bool AlarmMark::eventFilter(QObject* watched, QEvent* event) {
  // The parent widget is the marked widget. Only its resizes are acted on, and every event is
  // passed on, never consumed.
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
  }
  return QWidget::eventFilter(watched, event);
}

void AlarmMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF whole = rect();
  // Badge height: the widget height less both frame widths and 2 px, capped at 14. A 24 px box
  // gives min(18, 14) = 14. A 12 px box gives 6.
  const double side = std::min(whole.height() - 2 * kFrameWidth - 2, 14.0);
  // With side 14, the Badge style is 16 wide and the frame style is 12.6 wide.
  const double badge = style_ == Style::Badge ? side + 2 : side * 0.9;
  const QRectF place(whole.right() - kFrameWidth - 1 - badge, whole.center().y() - side / 2, badge,
                     side);
  if (style_ == Style::FrameAndBadge) {
    painter.setPen(QPen(AlarmColour(level_), kFrameWidth));
    painter.setBrush(Qt::NoBrush);
    // The pen straddles the rectangle's edge, so the rectangle is inset by half the pen width to
    // keep the whole 2 px frame inside the widget.
    painter.drawRect(whole.adjusted(kFrameWidth / 2.0, kFrameWidth / 2.0, -kFrameWidth / 2.0,
                                    -kFrameWidth / 2.0));
  }
  // Drawn after the frame, so the badge lies over it.
  AlarmBadgePaint(painter, place, level_);
}

AlarmMarks::AlarmMarks(ParameterPanel& panel, char decimal_separator)
    : panel_(panel), decimal_separator_(decimal_separator) {
  for (int k = 0; k < kParameterCount; ++k) {
    const QString index = QString::number(k);
    // Each mark becomes a child of the panel's widget, and that widget's lifetime bounds it.
    box_marks_[k] = new AlarmMark(panel.ValueBox(k), AlarmMark::Style::FrameAndBadge);
    box_marks_[k]->setObjectName("AlarmBoxMark_" + index);
    selector_marks_[k] = new AlarmMark(panel.Selector(k), AlarmMark::Style::Badge);
    selector_marks_[k]->setObjectName("AlarmSelectorMark_" + index);
  }
}

void AlarmMarks::Show(const TelemetryRecord& record, RecordLevels levels,
                      const LimitsTable& limits) {
  for (int k = 0; k < kParameterCount; ++k) {
    const AlarmLevel level = levels.Of(k);
    // The box and the selector of a parameter always show the same level.
    box_marks_[k]->LevelSet(level);
    selector_marks_[k]->LevelSet(level);
    // The tip stays empty at ok, which also removes a tip left from an earlier record.
    QString tip;
    if (level != AlarmLevel::Ok) {
      std::string text(AlarmLevelWord(level));
      text.append(": ").append(
          AlarmReason(limits.parameters[k], k, record.values[k], level, decimal_separator_));
      tip = FrameText(text);
    }
    panel_.ValueBox(k)->setToolTip(tip);
    panel_.Selector(k)->setToolTip(tip);
  }
}

// Sets every mark back to ok, which hides it, and empties every tip.
void AlarmMarks::Clear() {
  for (int k = 0; k < kParameterCount; ++k) {
    box_marks_[k]->LevelSet(AlarmLevel::Ok);
    selector_marks_[k]->LevelSet(AlarmLevel::Ok);
    panel_.ValueBox(k)->setToolTip({});
    panel_.Selector(k)->setToolTip({});
  }
}

}  // namespace zavaz3
