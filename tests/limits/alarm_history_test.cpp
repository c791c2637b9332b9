// SPDX-License-Identifier: GPL-3.0-or-later
#include "limits/AlarmHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <vector>

namespace zavaz3 {
namespace {

constexpr int kBattery = ParameterIndex("Battery Volt");

LimitsTable BatteryLimits() {
  return LimitsParseText("[Battery Volt]\nwarning = 3.5 .. 4.25\n", "limits.ini").table;
}

void Append(RecordStore& store, std::initializer_list<double> volts) {
  for (const double v : volts) {
    TelemetryRecord record;
    record.values[kBattery] = v;
    store.Append(record);
  }
}

TEST(AlarmHistory, FollowsTheStoreAndStartsAgainWithANewRun) {
  RecordStore store;
  AlarmHistory history(BatteryLimits());
  Append(store, {4.0, 3.4, 3.4});
  EXPECT_EQ(history.CatchUp(store).new_events, 1U);
  Append(store, {4.0});  // a live frame
  const AlarmHistory::CatchUpResult live = history.CatchUp(store);
  EXPECT_FALSE(live.restarted);
  EXPECT_EQ(live.new_events, 1U);
  EXPECT_EQ(history.Event(history.EventCount() - 1).record, 4);
  EXPECT_EQ(history.Levels(2).Of(kBattery), AlarmLevel::Warning);
  EXPECT_EQ(history.Levels(5).Of(kBattery), AlarmLevel::Ok);  // not evaluated

  store.ResetCount();  // a new load
  EXPECT_TRUE(history.CatchUp(store).restarted);
  EXPECT_EQ(history.EventCount(), 0U);
  Append(store, {3.4});
  EXPECT_EQ(history.CatchUp(store).new_events, 1U);  // raised anew: the run starts at ok
}

// A change keeps only its record's number: its time and value, read back from the store, are
// those the watch gives from the records themselves, a scaled value and a status word included,
// however the records came in.
TEST(AlarmHistory, ChangesShowTheTimeAndValueOfTheirRecords) {
  const LimitsTable limits =
      LimitsParseText(
          "[Battery Volt]\nwarning = 3.5 .. 4.25\n[Angular Rate X]\nwarning = OFF\n"
          "[PA Temp]\ncritical = - .. 60\nafter = 2\n",
          "limits.ini")
          .table;
  constexpr int kRate = ParameterIndex("Angular Rate X");
  constexpr int kPa = ParameterIndex("PA Temp");
  const struct {
    const char* time;
    double volts;
    double rate;
    double pa;
  } rows[] = {
      {"2024-03-10 09:53:03", 4.0, 2001, 20}, {"2024-03-10 09:53:03", 3.3000000000000003, 3, 61},
      {"1710064384.5", 3.4, 2001, 70},        {"", 4.0, 2001, 20},
      {"no time at all", 3.4, -5, 61},        {"2024-03-10T09:53:05.250Z", 4.0, 2001, 61},
  };
  RecordStore store;
  AlarmHistory history(limits);
  AlarmWatch watch(limits);
  std::vector<AlarmEvent> expected;
  int n = 0;
  for (const auto& row : rows) {
    TelemetryRecord record;
    record.timestamp = row.time;
    record.values[kBattery] = row.volts;
    record.values[kRate] = row.rate;
    record.values[kPa] = row.pa;
    store.Append(record);
    watch.Evaluate(record, ++n, expected);
    if (n % 2 == 0) history.CatchUp(store);  // a load's steps, then a live frame at a time
  }
  ASSERT_EQ(history.EventCount(), expected.size());
  ASSERT_GE(expected.size(), 8U);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const AlarmEvent got = history.Event(i);
    EXPECT_EQ(got.record, expected[i].record) << i;
    EXPECT_EQ(got.time, expected[i].time) << i;
    EXPECT_EQ(got.parameter, expected[i].parameter) << i;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got.value),
              std::bit_cast<std::uint64_t>(expected[i].value))
        << i;
    EXPECT_EQ(got.level, expected[i].level) << i;
  }
}

TEST(AlarmHistory, NextInAlarmJumpsOverRecordsInLimits) {
  RecordStore store;
  AlarmHistory history(BatteryLimits());
  Append(store, {3.4, 4.0, 4.0, 3.4, 3.4, 4.0});
  history.CatchUp(store);
  const struct {
    int from;
    int direction;
    std::optional<int> to;
  } cases[] = {
      {1, +1, 4}, {4, +1, 5}, {5, +1, std::nullopt}, {6, -1, 5}, {4, -1, 1}, {1, -1, std::nullopt},
      {0, +1, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(history.NextInAlarm(c.from, c.direction), c.to) << c.from << " " << c.direction;
  }
}

// The worst of a range, as a chart's pixel column asks it, against every record read one by one:
// lone records in alarm at the edges of the blocks the history sums up, and runs across them.
TEST(AlarmHistory, WorstOfARangeIsTheFirstRecordAtItsHighestLevel) {
  const LimitsTable limits =
      LimitsParseText("[Battery Volt]\nwarning = 3.5 .. 4.25\ncritical = 3.0 .. 4.5\n",
                      "limits.ini")
          .table;
  RecordStore store;
  AlarmHistory history(limits);
  std::vector<double> volts(2000, 4.0);
  for (const int n : {1, 255, 256, 257, 700, 1024, 1025, 2000}) volts[n - 1] = 3.4;  // warning
  for (const int n : {513, 1536, 1999}) volts[n - 1] = 2.9;                          // critical
  for (int n = 1200; n <= 1300; ++n) volts[n - 1] = 3.4;
  for (const double v : volts) Append(store, {v});
  history.CatchUp(store);
  const auto worst_one_by_one = [&](int first, int last) -> std::optional<AlarmHistory::Worst> {
    AlarmHistory::Worst worst;
    for (int n = std::max(first, 1); n <= std::min(last, history.Evaluated()); ++n) {
      if (history.Levels(n).Of(kBattery) > worst.level) worst = {n, history.Levels(n).Of(kBattery)};
    }
    if (worst.level == AlarmLevel::Ok) return std::nullopt;
    return worst;
  };
  int ranges = 0;
  for (int first = 0; first <= 2001; first += 37) {
    for (const int length : {1, 2, 255, 256, 257, 300, 511, 512, 1000, 2100}) {
      const int last = first + length - 1;
      const auto expected = worst_one_by_one(first, last);
      const auto got = history.WorstOf(first, last, kBattery);
      ASSERT_EQ(got.has_value(), expected.has_value()) << first << ".." << last;
      if (!got) continue;
      EXPECT_EQ(got->record, expected->record) << first << ".." << last;
      EXPECT_EQ(got->level, expected->level) << first << ".." << last;
      ++ranges;
    }
  }
  EXPECT_GT(ranges, 300);
  EXPECT_FALSE(history.WorstOf(1, 2000, ParameterIndex("Mission Counter"))) << "no limits";
}

}  // namespace
}  // namespace zavaz3
