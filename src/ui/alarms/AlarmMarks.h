// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

#include <array>

#include "core/Parameters.h"
#include "limits/AlarmWatch.h"

class QPainter;

namespace zavaz3 {

class ParameterPanel;

// The colours of the levels: amber and red. A level is never told by colour alone: its badge
// holds "!" (warning) or "!!" (critical).
QColor AlarmColour(AlarmLevel level);
void AlarmBadgePaint(QPainter& painter, const QRectF& rect, AlarmLevel level);

// A mark over a widget, which it covers whole and follows in size, letting every click through:
// a frame in the level's colour around a value box, or the badge alone at the right end of a
// selector. Shown only while its level is above ok; its level is its "alarmLevel" property.
class AlarmMark : public QWidget {
  Q_OBJECT

 public:
  enum class Style { FrameAndBadge, Badge };
  AlarmMark(QWidget* marked, Style style);

  void LevelSet(AlarmLevel level);
  AlarmLevel Level() const { return level_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  Style style_;
  AlarmLevel level_ = AlarmLevel::Ok;
};

// The marks of the parameter panel: for the record shown, each value box and selector of a
// parameter in alarm shows its level, and the box's tool tip names the level and the limit
// ("critical: below 3.3 V").
class AlarmMarks {
 public:
  AlarmMarks(ParameterPanel& panel, char decimal_separator);

  void Show(const TelemetryRecord& record, RecordLevels levels, const LimitsTable& limits);
  void Clear();

  AlarmMark* BoxMark(int k) const { return box_marks_[k]; }
  AlarmMark* SelectorMark(int k) const { return selector_marks_[k]; }

 private:
  ParameterPanel& panel_;
  char decimal_separator_;
  std::array<AlarmMark*, kParameterCount> box_marks_{};
  std::array<AlarmMark*, kParameterCount> selector_marks_{};
};

}  // namespace zavaz3
