// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart/ChartSeriesPainter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace zavaz3 {
namespace {

// Below this many pixels a row, a line is drawn per pixel column from the extremes of its rows,
// so its cost no longer grows with the rows.
constexpr int kMinLinePixels = 4;
// From this many pixels a row, lines are smoothed and their points marked. Smoothing a jagged
// line of a hundred rows costs some 2 ms a series (38 ms for three of 600 rows).
constexpr int kSmoothRowPixels = 12;

// Pen widths are in twips; series 2 and 3 have none of their own and draw with the defaults.
int PenPixels(const ChartModel& model, std::size_t s) {
  int twips = model.type == ChartType::Bars ? kBarPenWidth : kLinePenWidth;
  if (s == 0) twips = model.pen_width;
  return std::max(1, static_cast<int>(std::lround(twips / 15.0)));
}

// Per pixel column of the plot: the smallest, largest, first and last value of its rows.
struct Column {
  double low = 0;
  double high = 0;
  double first = 0;
  double last = 0;
  bool used = false;
  int first_row = 0;
  int last_row = 0;
};

// On the time axis a line stops where a pass ends; on rows it never does.
bool Joined(const ChartModel& model, const ChartLayout& layout, int row_before, int row) {
  if (!layout.TimeAxis()) return true;
  return model.index->TimeOf(row) - model.index->TimeOf(row_before) <= kPassGap;
}

// The true extremes of each column's rows come from the model's index: a few hundred reads a
// column at most, however many rows it holds.
std::vector<Column> Columns(const ChartModel& model, std::size_t s, const ChartLayout& layout) {
  const int width = layout.Plot().width();
  std::vector<Column> columns(width);
  for (int c = 0; c < width; ++c) {
    const auto [first, end] = layout.ColumnRows(c);
    if (first >= end) continue;
    const Extremes e = model.Range(s, first, end);
    columns[c] = {e.low, e.high, model.Value(s, first), model.Value(s, end - 1), true,
                  first, end - 1};
  }
  return columns;
}

void FillRects(QPainter& painter, const QVector<QRectF>& rects, const QColor& colour) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawRects(rects);
}

// Few rows: one bar per row and series, the series of a group side by side.
void DrawBarsPerRow(QPainter& painter, const ChartModel& model, const ChartLayout& layout) {
  const int count = static_cast<int>(model.series.size());
  const double bar = std::max(1.0, std::floor(layout.RowPixels() * 0.8 / count));
  const double base = layout.ValueY(0);
  const int end = layout.First() + layout.Count();
  for (int s = 0; s < count; ++s) {
    const QColor colour = SeriesColour(model, s);
    painter.setBrush(colour);
    painter.setPen(bar >= 4 ? QPen(colour.darker(140), PenPixels(model, s)) : QPen(Qt::NoPen));
    for (int i = layout.First(); i < end; ++i) {
      const double x = std::round(layout.RowX(i) - bar * count / 2 + bar * s);
      const double y = std::round(layout.ValueY(model.Value(s, i)));
      painter.drawRect(QRectF(x, std::min(y, base), bar, std::max(1.0, std::abs(base - y))));
    }
  }
}

// Many rows: per pixel column the union of each series' bars, from zero. In a column the
// tallest bar is drawn first, so the shorter bars of a group stay in view in front of it.
void DrawBarColumns(QPainter& painter, const ChartModel& model, const ChartLayout& layout) {
  const double base = layout.ValueY(0);
  const QRect& plot = layout.Plot();
  const int width = plot.width();
  const std::size_t count = model.series.size();
  std::vector<std::vector<Column>> columns;
  for (std::size_t s = 0; s < count; ++s) {
    columns.push_back(Columns(model, columns.size(), layout));
  }
  // layers[k][s]: the bars of series s that are the k-th tallest of their column.
  std::vector<std::vector<QVector<QRectF>>> layers(count, std::vector<QVector<QRectF>>(count));
  std::vector<std::pair<QRectF, std::size_t>> column_bars;
  for (int c = 0; c < width; ++c) {
    column_bars.clear();
    for (std::size_t s = 0; s < count; ++s) {
      const Column& column = columns[s][c];
      if (!column.used) continue;
      const double top = std::min(std::round(layout.ValueY(column.high)), base);
      const double bottom = std::max(std::round(layout.ValueY(column.low)), base);
      column_bars.push_back({QRectF(plot.left() + c, top, 1, std::max(1.0, bottom - top + 1)), s});
    }
    std::stable_sort(column_bars.begin(), column_bars.end(), [](const auto& a, const auto& b) {
      return a.first.height() > b.first.height();
    });
    for (std::size_t k = 0; k < column_bars.size(); ++k) {
      layers[k][column_bars[k].second].append(column_bars[k].first);
    }
  }
  for (const auto& layer : layers) {
    for (std::size_t s = 0; s < count; ++s) FillRects(painter, layer[s], SeriesColour(model, s));
  }
}

// A line through the rows in view and, zoomed, the row on either side, so that it leaves the
// plot towards its neighbours.
void DrawPolyline(QPainter& painter, const ChartModel& model, const ChartLayout& layout,
                  std::size_t s) {
  const int from = std::max(0, layout.First() - 1);
  const int end = std::min(model.rows, layout.First() + layout.Count() + 1);
  std::vector<QPolygonF> lines(1);
  lines.back().reserve(end - from);
  for (int i = from; i < end; ++i) {
    if (i > from && !Joined(model, layout, i - 1, i)) lines.emplace_back();
    lines.back().append(QPointF(layout.RowX(i), layout.ValueY(model.Value(s, i))));
  }
  const QColor colour = SeriesColour(model, s);
  const int pen = PenPixels(model, s);
  const bool few = layout.Plot().width() >= layout.Count() * kSmoothRowPixels;
  painter.setRenderHint(QPainter::Antialiasing, few);
  painter.setPen(QPen(colour, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  for (const QPolygonF& line : lines) painter.drawPolyline(line);
  // Points too, so that a single row shows; and a pass of one record on the time axis.
  if (few || lines.size() > 1) {
    const double radius = few ? pen + 1.5 : pen;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    for (const QPolygonF& line : lines) {
      if (!few && line.size() > 1) continue;
      for (const QPointF& point : line) painter.drawEllipse(point, radius, radius);
    }
  }
  painter.setRenderHint(QPainter::Antialiasing, false);
}

// Each column spans its own extremes and reaches back to the last value of the column before,
// so the line stays connected.
void DrawLineColumns(QPainter& painter, const ChartModel& model, const ChartLayout& layout,
                     std::size_t s) {
  const QRect& plot = layout.Plot();
  const int width = plot.width();
  const int pen = PenPixels(model, s);
  const std::vector<Column> columns = Columns(model, s, layout);
  QVector<QRectF> rects;
  rects.reserve(width);
  std::optional<Column> before;  // the last column drawn
  for (int c = 0; c < width; ++c) {
    const Column& col = columns[c];
    if (!col.used) continue;
    const bool joined = before && Joined(model, layout, before->last_row, col.first_row);
    const double previous = joined ? before->last : col.first;
    const double top = std::round(layout.ValueY(std::max(col.high, previous)));
    const double bottom = std::round(layout.ValueY(std::min(col.low, previous)));
    rects.append(
        QRectF(plot.left() + c - (pen - 1) / 2, top - (pen - 1) / 2, pen, bottom - top + pen));
    // A gap of empty columns within a pass: the line crosses it at the height it left.
    if (joined && before->last_row + 1 == col.first_row && c > 0 && !columns[c - 1].used) {
      const double y = std::round(layout.ValueY(before->last));
      int from = c - 1;
      while (from > 0 && !columns[from - 1].used) --from;
      rects.append(QRectF(plot.left() + from, y - (pen - 1) / 2, c - from, pen));
    }
    before = col;
  }
  FillRects(painter, rects, SeriesColour(model, s));
}

}  // namespace

QColor SeriesColour(const ChartModel& model, std::size_t s) {
  static constexpr std::array<ChartRgb, 3> kDefaults{kSeriesColour1, kSeriesColour2,
                                                     kSeriesColour3};
  const ChartRgb rgb = model.series[s].fill.value_or(kDefaults[s % kDefaults.size()]);
  return {rgb.red, rgb.green, rgb.blue};
}

void DrawSeries(QPainter& painter, const ChartModel& model, const ChartLayout& layout) {
  if (layout.Count() == 0) return;
  painter.save();
  painter.setClipRect(layout.Plot());
  const double side_by_side = 2.0 * static_cast<double>(model.series.size()) + 1;
  if (model.type == ChartType::Bars) {
    if (layout.RowPixels() >= side_by_side) {
      DrawBarsPerRow(painter, model, layout);
    } else {
      DrawBarColumns(painter, model, layout);
    }
  } else {
    for (std::size_t s = 0; s < model.series.size(); ++s) {
      if (layout.Count() * kMinLinePixels <= layout.Plot().width()) {
        DrawPolyline(painter, model, layout, s);
      } else {
        DrawLineColumns(painter, model, layout, s);
      }
    }
  }
  painter.restore();
}

}  // namespace zavaz3
