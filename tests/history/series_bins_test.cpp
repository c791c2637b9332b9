// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/SeriesBins.h"

#include <gtest/gtest.h>

#include "DailyDays.h"
#include "core/TelemetryDecoder.h"
#include "history/CaptureFiles.h"

namespace zavaz3 {
namespace {

// Times in the cases are offsets from this instant, so the expected strings stay short.
constexpr std::int64_t kDay = 1710028800000;             // 2024-03-10 00:00:00 UTC
const int kTemp = ParameterIndex("MCU Temp");            // S8
const int kVolt = ParameterIndex("Battery Volt");        // U8, 0.02 V a step
const int kCounter = ParameterIndex("Mission Counter");  // U24

struct Stamped {
  std::int64_t ms;
  std::int32_t raw;
};

// Builds one capture holding, for each record, an entry stamped with its time whose frame carries
// the raw value for parameter k, and feeds all of it to the columns in one call.
CaptureColumns Capture(int k, const std::vector<Stamped>& records) {
  std::string bytes;
  for (const Stamped& r : records) bytes += testing::Entry(testing::FrameWith(k, r.raw), r.ms);
  CaptureColumns columns;
  columns.Feed({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return columns;
}

// Renders columns in the cases' own format, with each time as its offset from kDay.
std::string Text(const std::vector<SeriesColumn>& columns) {
  std::string text;
  for (const SeriesColumn& c : columns) {
    text += std::to_string(c.ms - kDay) + " " + ValueText(c.min, '.') + ".." +
            ValueText(c.max, '.') + " x" + std::to_string(c.count) + "; ";
  }
  return text;
}

TEST(SeriesBins, ColumnsSumUpTheirStretchOfTheRange) {
  struct Case {
    const char* name;
    int parameter;
    std::int64_t from;  // after kDay, as the times
    std::int64_t to;
    int points;
    std::vector<Stamped> records;  // times after kDay, whole seconds
    std::string columns;           // "first-ms min..max xcount; " each
  };
  // Example for the rounded width: 10000 / 3 rounds up to 3334, so 3000 falls in [0, 3334), 4000
  // in [3334, 6668) and 9000 in [6668, 10002), one record each.
  const Case cases[] = {
      {"from is in, to is out",
       kTemp,
       1000,
       5000,
       4,
       {{0, 1}, {1000, 2}, {4000, 3}, {5000, 4}},
       "1000 2..2 x1; 4000 3..3 x1; "},
      {"the width is rounded up: 10 s in 3 columns of 3334 ms",
       kTemp,
       0,
       10000,
       3,
       {{3000, 1}, {4000, 2}, {9000, -5}},
       "3000 1..1 x1; 4000 2..2 x1; 9000 -5..-5 x1; "},
      {"one column: least and greatest, signed",
       kTemp,
       0,
       60000,
       1,
       {{1000, 127}, {2000, -128}, {3000, 0}},
       "1000 -128..127 x3; "},
      {"times that go back: a column's time is its earliest",
       kTemp,
       0,
       20000,
       2,
       {{9000, 1}, {3000, 2}, {15000, 3}, {11000, 4}},
       "3000 1..2 x2; 11000 3..4 x2; "},
      {"values in engineering units",
       kVolt,
       0,
       10000,
       1,
       {{1000, 191}, {2000, 200}},
       "1000 3.82..4 x2; "},
      {"three bytes",
       kCounter,
       0,
       10000,
       1,
       {{1000, 0xFFFFFF}, {2000, 0x800000}},
       "1000 8388608..16777215 x2; "},
      {"more points than milliseconds: columns of 1 ms",
       kTemp,
       999,
       1002,
       100,
       {{1000, 7}},
       "1000 7..7 x1; "},
      {"an empty range", kTemp, 5000, 5000, 10, {{5000, 1}}, ""},
      {"no points", kTemp, 0, 5000, 0, {{1000, 1}}, ""},
  };
  for (const Case& c : cases) {
    std::vector<Stamped> records = c.records;
    // Shifts the offsets to absolute times, since the bins are given absolute bounds.
    for (Stamped& r : records) r.ms += kDay;
    SeriesBins bins(c.parameter, kDay + c.from, kDay + c.to, c.points);
    bins.Add(Capture(c.parameter, records));
    EXPECT_EQ(Text(bins.Columns()), c.columns) << c.name;
  }
}

// Spans from 1 ms to 365 days are each tried against every point count.
TEST(SeriesBins, ColumnsNeverOutnumberThePoints) {
  for (const int points : {1, 7, 1000, 10000}) {
    for (const std::int64_t span : {std::int64_t{1}, std::int64_t{999}, kDay, 365 * kDayMs}) {
      std::vector<Stamped> records;
      // Spreads 50 records over the span, floored to whole seconds; for spans under 1000 ms every
      // record lands on kDay.
      for (int i = 0; i < 50; ++i) records.push_back({kDay + span * i / 50 / 1000 * 1000, i});
      SeriesBins bins(kTemp, kDay, kDay + span, points);
      bins.Add(Capture(kTemp, records));
      EXPECT_LE(bins.Columns().size(), static_cast<std::size_t>(points)) << points << " " << span;
    }
  }
}

// Captures gathered apart and merged give what gathering them together gives.
TEST(SeriesBins, PartsMergeIntoTheWhole) {
  // With 4 columns of 5000 ms, 1000 and 2000 fall in the first column, 7000, 8000 and 9000 in the
  // second, and 30000 is past the range and dropped.
  const std::vector<Stamped> first = {{kDay + 1000, 5}, {kDay + 7000, -3}, {kDay + 9000, 8}};
  const std::vector<Stamped> second = {{kDay + 2000, -9}, {kDay + 8000, 2}, {kDay + 30000, 1}};
  SeriesBins together(kTemp, kDay, kDay + 20000, 4);
  together.Add(Capture(kTemp, first));
  together.Add(Capture(kTemp, second));
  SeriesBins apart(kTemp, kDay, kDay + 20000, 4);
  SeriesBins other(kTemp, kDay, kDay + 20000, 4);
  // Adds the captures in the opposite order to the merged parts, so an equal result shows that
  // neither order nor merging changes the columns.
  apart.Add(Capture(kTemp, second));
  other.Add(Capture(kTemp, first));
  apart.Merge(other);
  EXPECT_EQ(Text(apart.Columns()), Text(together.Columns()));
  // The first column's time is 1000, which comes from the part merged in, so merging keeps the
  // earliest time.
  EXPECT_EQ(Text(together.Columns()), "1000 -9..5 x2; 7000 -3..8 x3; ");
}

}  // namespace
}  // namespace zavaz3
