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

// Characters 12..19 of a timestamp: the time of day of "yyyy-MM-dd HH:mm:ss.fff". Eight
// characters fit the string's inline buffer, so reassigning a label never allocates.
void AssignRowLabel(std::string& label, const std::string& timestamp) {
  if (timestamp.size() > kLabelStart) {
    label.assign(timestamp, kLabelStart, kLabelLength);
  } else {
    label.clear();
  }
}

void AxisStep(ChartModel& model) {
  model.axis.automatic = model.rows <= kAutomaticAxisRows;
  if (!model.axis.automatic) model.axis.spacing = CategorySpacing(model.rows);
}

// Reuses the vectors and label strings of the previous chart: a live frame redraws the whole
// chart, so rebuilding must not allocate per row.
void FillRows(ChartModel& model, const RecordStore& records, std::span<const int> parameters) {
  const int rows = records.Count();
  model.rows = rows;
  model.series.resize(parameters.size());
  for (std::size_t s = 0; s < parameters.size(); ++s) {
    ChartSeries& series = model.series[s];
    series.legend = kParameters[parameters[s]].name;
    series.fill.reset();
    series.values.resize(rows);
  }
  model.row_labels.resize(rows);
  std::string timestamp;
  for (int i = 0; i < rows; ++i) {
    for (std::size_t s = 0; s < parameters.size(); ++s) {
      model.series[s].values[i] = records.Value(i + 1, parameters[s]);
    }
    timestamp.clear();
    records.TimestampAppend(i + 1, timestamp);
    AssignRowLabel(model.row_labels[i], timestamp);
  }
}

bool ValidParameter(int k) {
  return k >= 0 && k < kParameterCount;
}

bool ChartGroup(ChartModel& model, const RecordStore& records, std::span<const int> parameters) {
  static constexpr std::array<ChartRgb, 3> kColours{kSeriesColour1, kSeriesColour2, kSeriesColour3};
  for (int p : parameters) {
    if (!ValidParameter(p)) return false;
  }
  model.display_setting = kDisplayLegendAbove;
  FillRows(model, records, parameters);
  AxisStep(model);
  for (std::size_t s = 0; s < parameters.size(); ++s) model.series[s].fill = kColours[s];
  model.completed = true;
  return true;
}

}  // namespace

int CategorySpacing(int rows) {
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
