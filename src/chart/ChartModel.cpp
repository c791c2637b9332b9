// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/ChartModel.h"

#include <array>
#include <span>

#include "core/Parameters.h"

namespace zavaz3 {
namespace {

constexpr int kAutomaticAxisRows = 100;
constexpr std::size_t kLabelStart = 11;  // character 12, counted from 1
constexpr std::size_t kLabelLength = 8;

void AxisStep(ChartModel& model) {
  // Up to 100 rows the view places labels; while automatic, `spacing` keeps its earlier value.
  model.axis.automatic = model.rows <= kAutomaticAxisRows;
  if (!model.axis.automatic) model.axis.spacing = CategorySpacing(model.rows);
}

// The rows are the records as they are now; the index reads only those added since the last
// chart of the same store.
void FillRows(ChartModel& model, const RecordStore& records, std::span<const int> parameters) {
  // The index is made once and then extended, so every copy of the model sharing it sees the new
  // records.
  if (!model.index) model.index = std::make_shared<RecordExtremes>();
  model.index->Update(records);
  model.rows = records.Count();
  // Series beyond the new count are dropped; fills are cleared so a single-series chart uses the
  // view's colour while group charts set their own.
  model.series.resize(parameters.size());
  for (std::size_t s = 0; s < parameters.size(); ++s) {
    ChartSeries& series = model.series[s];
    series.legend = kParameters[parameters[s]].name;
    series.parameter = parameters[s];
    series.fill.reset();
  }
}

bool ValidParameter(int k) {
  return k >= 0 && k < kParameterCount;
}

bool ChartGroup(ChartModel& model, const RecordStore& records, std::span<const int> parameters) {
  static constexpr std::array<ChartRgb, 3> kColours{kSeriesColour1, kSeriesColour2, kSeriesColour3};
  for (int p : parameters) {
    // All parameters are checked before the model is touched, so an invalid one leaves it
    // unchanged; unlike the single-series chart, no records are needed.
    if (!ValidParameter(p)) return false;
  }
  model.display_setting = kDisplayLegendAbove;
  FillRows(model, records, parameters);
  AxisStep(model);
  // Colours go by position, and parameters has at most three entries because only the two- and
  // three-series charts call this.
  for (std::size_t s = 0; s < parameters.size(); ++s) model.series[s].fill = kColours[s];
  model.completed = true;
  return true;
}

}  // namespace

double ChartModel::Value(std::size_t s, int row) const {
  // The store counts records from 1 and rows count from 0, hence row + 1.
  return index->Records()->Value(row + 1, series[s].parameter);
}

Extremes ChartModel::Range(std::size_t s, int first, int end) const {
  return index->Range(series[s].parameter, first, end);
}

std::string ChartModel::RowLabel(int row) const {
  std::string timestamp;
  index->Records()->TimestampAppend(row + 1, timestamp);
  // From "yyyy-MM-dd HH:mm:ss", substr(11, 8) is "HH:mm:ss"; a text of 11 characters or fewer
  // gives an empty label.
  return timestamp.size() > kLabelStart ? timestamp.substr(kLabelStart, kLabelLength)
                                        : std::string();
}

int CategorySpacing(int rows) {
  // 130 rows gives 2 rest 30, so 3; 125 gives 2 rest 25 with 2 even, so 2; 175 gives 3 rest 25
  // with 3 odd, so 4.
  const int whole = rows / 50;
  const int rest = rows % 50;
  if (rest > 25 || (rest == 25 && whole % 2 == 1)) return whole + 1;
  return whole;
}

bool ChartSingleSeries(ChartModel& model, const RecordStore& records, int k, bool bars) {
  if (records.Count() == 0 || !ValidParameter(k)) return false;
  const std::array<int, 1> parameters{k};
  model.display_setting = kDisplayLegendAbove;
  FillRows(model, records, parameters);
  AxisStep(model);
  // Type and pen width are set only here; group charts keep whatever this last left.
  model.type = bars ? ChartType::Bars : ChartType::Lines;
  model.pen_width = bars ? kBarPenWidth : kLinePenWidth;
  model.completed = true;
  return true;
}

bool ChartTwoSeries(ChartModel& model, const RecordStore& records, int a, int b) {
  const std::array<int, 2> parameters{a, b};
  return ChartGroup(model, records, parameters);
}

bool ChartThreeSeries(ChartModel& model, const RecordStore& records, int a, int b, int c) {
  const std::array<int, 3> parameters{a, b, c};
  return ChartGroup(model, records, parameters);
}

}  // namespace zavaz3
