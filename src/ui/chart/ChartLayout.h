// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFontMetrics>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

#include "chart/ChartModel.h"
#include "chart/ChartZoom.h"
#include "chart/TimeAxis.h"

namespace zavaz3 {

// The value axis: from `low` to `high` in steps of `step`, labelled with `decimals` decimals.
struct ValueAxis {
  double low = 0;
  double high = 1;
  double step = 1;
  int decimals = 0;
};

// A label of the value axis: its height and text.
struct ValueTick {
  int y = 0;
  QString text;
};

// A row label: the row (-1 on the time axis), the pixel column of its tick and the rectangle its
// characters take.
struct RowLabel {
  int row = 0;
  double x = 0;
  QRectF rect;
  QString text;
};

// Where everything of the history chart goes at one size: the plot rectangle, the value axis
// (over all rows, so that zooming and panning never rescale it) and the rows in view with the
// spacing of their ticks and labels. It reads the model, which must outlive it.
class ChartLayout {
 public:
  static constexpr int kTickLength = 4;
  static constexpr int kGap = 6;

  // On the time axis (model.time_axis) the moments in view are `time`'s, the rows in view those
  // whose times lie among them.
  ChartLayout(const ChartModel& model, const ChartZoom& zoom, QSize size, const QFontMetrics& fm,
              char decimal_separator, const TimeZoom& time = TimeZoom());

  const QRect& Plot() const { return plot_; }
  const ValueAxis& Values() const { return values_; }
  bool Legend() const { return legend_; }

  // The rows in view: Count() rows from First().
  const ChartZoom& View() const { return view_; }
  int First() const { return time_axis_ ? time_first_ : view_.First(); }
  int Count() const { return time_axis_ ? time_count_ : view_.Count(); }
  bool TimeAxis() const { return time_axis_; }
  const TimeZoom& Times() const { return time_; }
  double RowPixels() const;

  // Labels every LabelSpacing() rows, read upwards when VerticalLabels(); ticks every
  // TickSpacing() rows. Both count from row 0, so panning moves them with their rows.
  bool VerticalLabels() const { return vertical_labels_; }
  int LabelSpacing() const { return label_spacing_; }
  int TickSpacing() const { return tick_spacing_; }
  int LabelTop() const { return plot_.bottom() + 1 + kTickLength + 2; }

  // The rows [first, end) drawn in pixel column c of the plot: those that begin in it, or the
  // row begun before it when none does.
  std::pair<int, int> ColumnRows(int c) const;

  // The centre of a row (counted from the first of all rows) and the height of a value.
  double RowX(int row) const;
  double ValueY(double v) const;

  std::vector<ValueTick> ValueTicks() const;
  std::vector<int> TickRows() const;
  // The pixel columns of the ticks below the plot.
  std::vector<double> TickXs() const;
  // The row drawn under pixel column c: on the time axis the first in it, or nothing.
  std::optional<int> RowAtColumn(int c) const;
  // The labels in view that have a text.
  std::vector<RowLabel> RowLabels() const;

 private:
  void PlaceRowLabels();
  std::vector<RowLabel> TimeLabels() const;

  const ChartModel* model_;
  QFontMetrics fm_;
  char decimal_separator_;
  QRect plot_;
  ValueAxis values_;
  bool legend_ = false;
  ChartZoom view_;
  bool vertical_labels_ = false;
  int label_spacing_ = 1;
  int tick_spacing_ = 1;
  bool time_axis_ = false;
  TimeZoom time_;
  int time_first_ = 0;
  int time_count_ = 0;
};

}  // namespace zavaz3
