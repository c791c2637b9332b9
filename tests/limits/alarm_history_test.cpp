// SPDX-License-Identifier: GPL-3.0-or-later
#include "limits/AlarmHistory.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(history.Events().back().record, 4);
  EXPECT_EQ(history.Levels(2).Of(kBattery), AlarmLevel::Warning);
  EXPECT_EQ(history.Levels(5).Of(kBattery), AlarmLevel::Ok);  // not evaluated

  store.ResetCount();  // a new load
  EXPECT_TRUE(history.CatchUp(store).restarted);
  EXPECT_TRUE(history.Events().empty());
  Append(store, {3.4});
  EXPECT_EQ(history.CatchUp(store).new_events, 1U);  // raised anew: the run starts at ok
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

}  // namespace
}  // namespace zavaz3
