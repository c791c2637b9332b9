// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chart/RecordExtremes.h"
#include "core/SessionState.h"

namespace zavaz3 {

enum class ChartType : std::uint8_t { Bars, Lines };

struct ChartRgb {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  friend bool operator==(const ChartRgb&, const ChartRgb&) = default;
};

inline constexpr ChartRgb kSeriesColour1{70, 130, 180};
inline constexpr ChartRgb kSeriesColour2{34, 139, 34};
inline constexpr ChartRgb kSeriesColour3{176, 48, 96};

// Pen widths of series 1 in twips (15 a pixel), the unit of every other size in the window.
inline constexpr int kBarPenWidth = 1;
inline constexpr int kLinePenWidth = 30;

// The one display setting each chart sets before its data go in. The view reads it as the place
// of the legend: 5 shows it in a row above the plot; 0 (no chart drawn yet) shows none.
inline constexpr int kDisplayLegendAbove = 5;

struct ChartSeries {
  std::string legend;            // the parameter name, without the unit
  int parameter = 0;             // its values are this parameter's of the rows' records
  std::optional<ChartRgb> fill;  // nothing: the view's default colour
  friend bool operator==(const ChartSeries&, const ChartSeries&) = default;
};

// Labels and ticks of the category axis: placed by the view, or one every `spacing` rows.
struct CategoryAxis {
  bool automatic = true;
  int spacing = 1;  // rows between two labels and between two ticks when not automatic
  friend bool operator==(const CategoryAxis&, const CategoryAxis&) = default;
};

// What the history chart shows: rows are records in record order, series are parameters. The
// rows are read from the records where they are, through an index that the charts of one store
// share and extend as records arrive: no chart copies a value per row.
struct ChartModel {
  int rows = 0;
  std::vector<ChartSeries> series;   // 1 to 3
  ChartType type = ChartType::Bars;  // set only by the single-series chart
  int pen_width = kBarPenWidth;      // of series 1, set only by the single-series chart
  CategoryAxis axis;
  int display_setting = 0;
  bool completed = false;  // the last chart that changed the model ran to its end
  bool time_axis = false;  // rows stand at their times, not side by side; the charts keep it
  std::shared_ptr<RecordExtremes> index;  // of the records the rows are; shared by copies

  // Series s at row i (from 0), and its extremes over rows [first, end).
  double Value(std::size_t s, int row) const;
  Extremes Range(std::size_t s, int first, int end) const;
  // Characters 12..19 of the row's timestamp text: the time of day of "yyyy-MM-dd HH:mm:ss".
  std::string RowLabel(int row) const;
  friend bool operator==(const ChartModel&, const ChartModel&) = default;
};

// Rows between two category labels for a chart of `rows` rows beyond 100: rows / 50 rounded to
// the nearest whole number, a half to the even neighbour.
int CategorySpacing(int rows);

// The chart of parameter k alone, as bars or lines. With no records it returns false and leaves
// the model as it is.
bool ChartSingleSeries(ChartModel& model, const RecordStore& records, int k, bool bars);

// Group charts keep the chart type and pen width of the last single-series chart. With no
// records they give an empty chart (legends and colours set, no rows) and still return true.
bool ChartTwoSeries(ChartModel& model, const RecordStore& records, int a, int b);
bool ChartThreeSeries(ChartModel& model, const RecordStore& records, int a, int b, int c);

}  // namespace zavaz3
