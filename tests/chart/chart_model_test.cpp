// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/ChartModel.h"

#include <gtest/gtest.h>

#include <string>

#include "core/Parameters.h"

namespace zavaz3 {
namespace {

// Record i (from 1) holds the value i * 10 + k in parameter k and a timestamp naming second i.
RecordStore Records(int count) {
  // Record 1 holds 14 in parameter 4 and the timestamp second "11"; the seconds text is i % 60 +
  // 10, so it keeps two digits but can pass 59 or repeat for larger counts.
  RecordStore store;
  for (int i = 1; i <= count; ++i) {
    TelemetryRecord record;
    for (int k = 0; k < kParameterCount; ++k) record.values[k] = i * 10 + k;
    record.timestamp = "2024-03-05 10:00:" + std::to_string(i % 60 + 10) + ".250";
    store.Append(record);
  }
  return store;
}

// The values of series s, one for each row in row order.
std::vector<double> Values(const ChartModel& model, std::size_t s) {
  std::vector<double> values;
  for (int row = 0; row < model.rows; ++row) values.push_back(model.Value(s, row));
  return values;
}

std::vector<std::string> Labels(const ChartModel& model) {
  std::vector<std::string> labels;
  for (int row = 0; row < model.rows; ++row) labels.push_back(model.RowLabel(row));
  return labels;
}

// The label is the substring from index 11, up to 8 characters: whatever the timestamp has there,
// empty when it has 11 characters or fewer, and with no check of the bytes.
TEST(ChartSingleSeries, RowLabelsAreCharactersTwelveToNineteen) {
  const struct {
    std::string timestamp;
    std::string label;
  } cases[] = {
      {"", ""},                                         // a capture without timestamp frames
      {"2024-03-05 12:34:56.789", "12:34:56"},          // arrival time with fraction
      {"2024-03-05 12:34:56", "12:34:56"},              // file timestamp
      {"2024-03-05 12:3", "12:3"},                      // shorter text: fewer characters
      {"2024-03-05 1", "1"},                            // twelve characters: one
      {"2024-03-05 ", ""},                              // eleven characters: none
      {"2024-03-05 \xB0\x01:00:00", "\xB0\x01:00:00"},  // bytes pass as they are
  };
  RecordStore records;
  for (const auto& c : cases) {
    TelemetryRecord record;
    record.timestamp = c.timestamp;
    records.Append(record);
  }
  ChartModel model;
  ASSERT_TRUE(ChartSingleSeries(model, records, 0, true));
  ASSERT_EQ(model.rows, static_cast<int>(std::size(cases)));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(model.RowLabel(static_cast<int>(i)), cases[i].label) << cases[i].timestamp;
  }
}

// The spacing is rows / 50 rounded half to even: 125 / 50 = 2.5 gives 2 and 175 / 50 = 3.5 gives
// 4, while 126 / 50 = 2.52 gives 3 and 32767 / 50 = 655.34 gives 655.
TEST(CategorySpacing, RowsOverFiftyRoundedHalfToEven) {
  const struct {
    int rows;
    int spacing;
  } cases[] = {{101, 2}, {124, 2}, {125, 2}, {126, 3}, {175, 4}, {1000, 20}, {32767, 655}};
  for (const auto& c : cases) EXPECT_EQ(CategorySpacing(c.rows), c.spacing) << c.rows;
}

// Up to 100 rows the axis labels are automatic and the spacing is not checked; from 101 rows on,
// the axis takes the CategorySpacing of the row count.
TEST(ChartAxis, AutomaticUpToHundredRowsThenEveryDRows) {
  const struct {
    int rows;
    bool automatic;
    int spacing;
  } cases[] = {{1, true, 1},    {100, true, 1},  {101, false, 2},
               {125, false, 2}, {175, false, 4}, {32767, false, 655}};
  for (const auto& c : cases) {
    ChartModel model;
    ASSERT_TRUE(ChartSingleSeries(model, Records(c.rows), 1, true));
    EXPECT_EQ(model.axis.automatic, c.automatic) << c.rows;
    if (!c.automatic) {
      EXPECT_EQ(model.axis.spacing, c.spacing) << c.rows;
    }
  }
}

// Parameter 4 gives 14, 24 and 34 for records 1 to 3; the appended empty record gives a value of 0
// and an empty label; with parameter 4, display_setting is 5.
TEST(ChartSingleSeries, RowsLabelsValuesAndLegend) {
  ChartModel model;
  RecordStore store = Records(3);
  store.Append();  // a record without timestamp
  ASSERT_TRUE(ChartSingleSeries(model, store, 4, true));
  EXPECT_TRUE(model.completed);
  EXPECT_EQ(model.rows, 4);
  EXPECT_EQ(Labels(model), (std::vector<std::string>{"10:00:11", "10:00:12", "10:00:13", ""}));
  ASSERT_EQ(model.series.size(), 1u);
  EXPECT_EQ(model.series[0].legend, "Battery Volt");  // no unit
  EXPECT_EQ(Values(model, 0), (std::vector<double>{14, 24, 34, 0}));
  EXPECT_FALSE(model.series[0].fill);
  EXPECT_EQ(model.display_setting, 5);
}

// The same model is charted twice: lines give a pen width of 30, and bars turn it back to 1.
TEST(ChartSingleSeries, BarToggleSetsTypeAndPenWidth) {
  ChartModel model;
  ASSERT_TRUE(ChartSingleSeries(model, Records(2), 1, false));
  EXPECT_EQ(model.type, ChartType::Lines);
  EXPECT_EQ(model.pen_width, 30);
  ASSERT_TRUE(ChartSingleSeries(model, Records(2), 1, true));
  EXPECT_EQ(model.type, ChartType::Bars);
  EXPECT_EQ(model.pen_width, 1);
}

// A copy of a three-series chart is compared whole after the false return, so an empty store must
// change no member of the model.
TEST(ChartSingleSeries, NoRecordsLeavesTheChartAsItWas) {
  ChartModel model;
  ASSERT_TRUE(ChartThreeSeries(model, Records(5), 10, 11, 12));
  const ChartModel before = model;
  const RecordStore none;
  EXPECT_FALSE(ChartSingleSeries(model, none, 1, false));
  EXPECT_EQ(model, before);
}

// Each chart reuses the vectors of the one before: nothing of a longer or grouped chart may stay.
TEST(ChartSingleSeries, ReplacesALargerGroupChart) {
  // Going from 200 rows and three filled series to 2 rows and one series must shrink rows and
  // series, clear the fill and make the axis automatic again.
  ChartModel model;
  ASSERT_TRUE(ChartThreeSeries(model, Records(200), 4, 8, 9));
  const RecordStore two = Records(2);
  ASSERT_TRUE(ChartSingleSeries(model, two, 7, true));
  EXPECT_EQ(model.rows, 2);
  ASSERT_EQ(model.series.size(), 1u);
  EXPECT_EQ(model.series[0].legend, "Processor Curr");
  EXPECT_EQ(Values(model, 0), (std::vector<double>{17, 27}));
  EXPECT_FALSE(model.series[0].fill);
  EXPECT_TRUE(model.axis.automatic);
}

// Two- and three-series charts take no bar toggle: type and pen width stay as the single-series
// chart before them left them.
TEST(GroupCharts, KeepTheTypeOfTheLastSingleSeriesChart) {
  for (bool bars : {true, false}) {
    ChartModel model;
    ASSERT_TRUE(ChartSingleSeries(model, Records(3), 1, bars));
    ASSERT_TRUE(ChartTwoSeries(model, Records(3), 2, 3));
    EXPECT_EQ(model.type, bars ? ChartType::Bars : ChartType::Lines);
    EXPECT_EQ(model.pen_width, bars ? 1 : 30);
    ASSERT_TRUE(ChartThreeSeries(model, Records(3), 10, 11, 12));
    EXPECT_EQ(model.type, bars ? ChartType::Bars : ChartType::Lines);
  }
}

// Clicking any member, 4, 8 or 9, gives the same three members in the same order; the fill colour
// goes by series position, and the third series, parameter 9, holds 19 and 29.
TEST(GroupCharts, BatteryGroupWhicheverMemberIsClicked) {
  const RecordStore store = Records(2);
  for (int clicked : {4, 8, 9}) {
    const ParameterGroup* group = GroupOf(clicked);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->size, 3);
    ChartModel model;
    ASSERT_TRUE(
        ChartThreeSeries(model, store, group->members[0], group->members[1], group->members[2]));
    ASSERT_EQ(model.series.size(), 3u);
    EXPECT_EQ(model.series[0].legend, "Battery Volt");
    EXPECT_EQ(model.series[1].legend, "MCU Volt 3V3");
    EXPECT_EQ(model.series[2].legend, "MCU Volt 1V2");
    EXPECT_EQ(model.series[0].fill, (ChartRgb{70, 130, 180}));
    EXPECT_EQ(model.series[1].fill, (ChartRgb{34, 139, 34}));
    EXPECT_EQ(model.series[2].fill, (ChartRgb{176, 48, 96}));
    EXPECT_EQ(Values(model, 2), (std::vector<double>{19, 29}));
  }
}

// Parameters 5 and 6 hold 15, 25 and 16, 26, with the first two position colours also used by the
// battery group.
TEST(GroupCharts, TwoSeriesValuesAndColours) {
  ChartModel model;
  const RecordStore two = Records(2);
  ASSERT_TRUE(ChartTwoSeries(model, two, 5, 6));
  ASSERT_EQ(model.series.size(), 2u);
  EXPECT_EQ(Values(model, 0), (std::vector<double>{15, 25}));
  EXPECT_EQ(Values(model, 1), (std::vector<double>{16, 26}));
  EXPECT_EQ(model.series[0].fill, (ChartRgb{70, 130, 180}));
  EXPECT_EQ(model.series[1].fill, (ChartRgb{34, 139, 34}));
}

// Group charts do not test for an empty store: they give an empty chart and report completion.
TEST(GroupCharts, NoRecordsGiveAnEmptyCompletedChart) {
  // The empty store still gives a chart: it has zero rows but two series with their legends, the
  // second being parameter 3.
  ChartModel model;
  ASSERT_TRUE(ChartSingleSeries(model, Records(4), 1, true));
  EXPECT_TRUE(ChartTwoSeries(model, RecordStore(), 2, 3));
  EXPECT_TRUE(model.completed);
  EXPECT_EQ(model.rows, 0);
  ASSERT_EQ(model.series.size(), 2u);
  EXPECT_EQ(model.series[1].legend, "Swap Resets");
}

}  // namespace
}  // namespace zavaz3
