// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart/ChartAlarmPainter.h"

#include <QVector>

#include <algorithm>
#include <array>
#include <cmath>

#include "ui/alarms/AlarmMarks.h"

namespace zavaz3 {

namespace {

// The bounds of the ranges of a parameter's rules as horizontal lines across the plot: dashed,
// so that they are not taken for a series.
void DrawLimitLines(QPainter& painter, const ChartLayout& layout, const ParameterLimits& limits) {
  const QRect& plot = layout.Plot();
  for (const AlarmLevel level : {AlarmLevel::Warning, AlarmLevel::Critical}) {
    const LimitRule* rule = limits.Rule(level);
    if (rule == nullptr || !rule->range) continue;
    painter.setPen(
        QPen(AlarmColour(level), 1, level == AlarmLevel::Critical ? Qt::DashLine : Qt::DotLine));
    for (const std::optional<double>& bound : {rule->low, rule->high}) {
      if (!bound) continue;
      const double y = std::round(layout.ValueY(*bound));
      painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
  }
}

// Where row i of series s of `count` is drawn: its bar, or the dot of its point.
QRectF RowMark(const ChartModel& model, const ChartLayout& layout, std::size_t s, int i) {
  const double v = model.Value(s, i);
  const double y = std::round(layout.ValueY(v));
  const double count = static_cast<double>(model.series.size());
  const double room = layout.RowPixels();
  if (model.type == ChartType::Bars) {
    const double base = layout.ValueY(0);
    const double bar = room >= 2 * count + 1 ? std::max(1.0, std::floor(room * 0.8 / count)) : 1;
    const double x = room >= 2 * count + 1
                         ? std::round(layout.RowX(i) - bar * count / 2 + bar * double(s))
                         : std::floor(layout.RowX(i));
    return {x, std::min(y, base), bar, std::max(1.0, std::abs(base - y))};
  }
  const double radius = room >= 12 ? 3.5 : 1.5;
  return {layout.RowX(i) - radius, y - radius, 2 * radius, 2 * radius};
}

}  // namespace

void DrawAlarmLayer(QPainter& painter, const ChartModel& model, const ChartLayout& layout,
                    const AlarmHistory& history) {
  if (layout.Count() == 0 || history.Limits().Empty()) return;
  painter.save();
  painter.setClipRect(layout.Plot());
  std::array<QVector<QRectF>, 3> marks;  // by level
  const int end = std::min({layout.First() + layout.Count(), model.rows, history.Evaluated()});
  for (std::size_t s = 0; s < model.series.size(); ++s) {
    const int k = ParameterIndex(model.series[s].legend);
    if (k < 0 || !history.Limits().parameters[k].Any()) continue;
    if (model.series.size() == 1) DrawLimitLines(painter, layout, history.Limits().parameters[k]);
    if (layout.Count() <= 2 * layout.Plot().width()) {
      for (int i = layout.First(); i < end; ++i) {
        const AlarmLevel level = history.Levels(i + 1).Of(k);
        if (level != AlarmLevel::Ok)
          marks[static_cast<int>(level)].append(RowMark(model, layout, s, i));
      }
      continue;
    }
    // More rows than pixels: one mark a pixel column, at its first row of the highest level.
    for (int c = 0; c < layout.Plot().width(); ++c) {
      const auto [first, column_end] = layout.ColumnRows(c);
      // Rows i are records i + 1.
      const auto worst = history.WorstOf(first + 1, std::min(column_end, end), k);
      if (worst)
        marks[static_cast<int>(worst->level)].append(RowMark(model, layout, s, worst->record - 1));
    }
  }
  painter.setPen(Qt::NoPen);
  for (const AlarmLevel level : {AlarmLevel::Warning, AlarmLevel::Critical}) {  // red over amber
    const QVector<QRectF>& rects = marks[static_cast<int>(level)];
    if (rects.isEmpty()) continue;
    painter.setBrush(AlarmColour(level));
    if (model.type == ChartType::Bars || layout.RowPixels() < 4) {
      painter.drawRects(rects);
    } else {
      painter.setRenderHint(QPainter::Antialiasing, true);
      for (const QRectF& dot : rects) painter.drawEllipse(dot);
      painter.setRenderHint(QPainter::Antialiasing, false);
    }
  }
  painter.restore();
}

}  // namespace zavaz3
