// SPDX-License-Identifier: GPL-3.0-or-later
#include "limits/AlarmWatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace zavaz3 {
namespace {

constexpr int kBattery = ParameterIndex("Battery Volt");
constexpr int kMcuTemp = ParameterIndex("MCU Temp");

LimitsTable Table(std::string_view text) {
  const LimitsParse parse = LimitsParseText(text, "limits.ini");
  EXPECT_TRUE(parse.errors.empty());
  return parse.table;
}

// The levels parameter k takes when it has values vs in a row, one record each, as letters
// (o ok, w warning, c critical), and the events' records.
struct LevelRun {
  std::string levels;
  std::vector<std::int64_t> event_records;
};

LevelRun Follow(const LimitsTable& table, int k, const std::vector<double>& vs) {
  AlarmWatch watch(table);
  std::vector<AlarmEvent> events;
  LevelRun run;
  for (std::size_t i = 0; i < vs.size(); ++i) {
    TelemetryRecord record;
    record.values[k] = vs[i];
    const RecordLevels levels = watch.Evaluate(record, static_cast<std::int64_t>(i + 1), events);
    run.levels += "owc"[static_cast<int>(levels.Of(k))];
  }
  for (const AlarmEvent& e : events) {
    EXPECT_EQ(e.parameter, k);
    run.event_records.push_back(e.record);
  }
  return run;
}

TEST(AlarmWatch, AfterRaisesOnlyOnARunAndFallsBackAtOnce) {
  const LimitsTable once = Table("[MCU Temp]\nwarning = -10 .. 50\ncritical = -20 .. 60\n");
  const LimitsTable twice =
      Table("[MCU Temp]\nwarning = -10 .. 50\ncritical = -20 .. 60\nafter = 2\n");
  const struct {
    const char* name;
    const LimitsTable& table;
    std::vector<double> values;
    const char* levels;
    std::vector<std::int64_t> events;
  } cases[] = {
      {"every change is an event, back to ok too",
       once,
       {20, 55, 70, 55, 20},
       "owcwo",
       {2, 3, 4, 5}},
      {"a level that holds is told once", once, {55, 56, 57}, "www", {1}},
      {"after 2: one record outside raises nothing", twice, {20, 55, 20, 55, 20}, "ooooo", {}},
      {"after 2: the second record in a row raises", twice, {55, 56, 57, 20}, "owwo", {2, 4}},
      {"after 2: critical needs its own run; warning counts from the first outside",
       twice,
       {55, 70, 70, 55, 20},
       "owcwo",
       {2, 3, 4, 5}},
      {"after 2: falls from critical to ok at once", twice, {70, 70, 20, 70}, "ocoo", {2, 3}},
  };
  for (const auto& c : cases) {
    const LevelRun run = Follow(c.table, kMcuTemp, c.values);
    EXPECT_EQ(run.levels, c.levels) << c.name;
    EXPECT_EQ(run.event_records, c.events) << c.name;
  }
}

TEST(AlarmWatch, ResetForgetsTheLevelsWithoutEvents) {
  const LimitsTable table = Table("[Battery Volt]\nwarning = 3.5 .. 4.25\n");
  AlarmWatch watch(table);
  std::vector<AlarmEvent> events;
  TelemetryRecord low;
  low.values[kBattery] = 3.4;
  watch.Evaluate(low, 1, events);
  watch.Reset();
  EXPECT_EQ(events.size(), 1U);
  watch.Evaluate(low, 1, events);  // raised anew in the new run
  EXPECT_EQ(events.size(), 2U);
}

// Quiet tells from a record's raw values what Evaluate finds from the values the store scales
// them to: every raw value a field can carry (a sample of the 24-bit one) and the store's
// extremes, against bounds on the scale's steps (3.3 is 165 * 0.02 give or take its slack),
// listed values, both kinds on one parameter, one bound, and a range that no raw value lies in.
TEST(AlarmWatch, QuietAgreesWithEvaluateOnEveryRawValue) {
  const char* const tables[] = {
      "[Battery Volt]\nwarning = 3.5 .. 4.25\ncritical = 3.3 .. 4.4\n",
      "[MCU Volt 1V2]\nwarning = 1.14 .. 1.26\n",
      "[MCU Volt 3V3]\nwarning = 3.2 .. 3.3\n",
      "[MCU Volt 3V3]\ncritical = 3.3, 3.32\n",
      "[OBC ID]\nwarning = REDUNDANT, 7\n",
      "[Angular Rate X]\nwarning = -200 .. 200\ncritical = OFF, -32768\n",
      "[MCU Temp]\ncritical = - .. 60\n",
      "[PA Temp]\nwarning = -20.5 .. -\n",
      "[Battery Volt]\nwarning = 3.301 .. 3.309\n",
      "[Mission Counter]\nwarning = 100 .. 16777000\n",
  };
  RecordStore store;
  std::array<double, kParameterCount> values;
  std::vector<AlarmEvent> events;
  for (const char* text : tables) {
    const LimitsTable table = Table(text);
    int k = 0;
    while (!table.parameters[k].Any()) ++k;
    const ParameterSpec& spec = kParameters[k];
    std::vector<std::int64_t> raws{INT32_MIN, INT32_MIN + 1, INT32_MAX - 1, INT32_MAX, 99,
                                   100,       101,           16777000,      16777001};
    const std::int64_t step = FieldWidth(spec.reader) > 2 ? 997 : 1;
    for (std::int64_t r = FieldMinimum(spec.reader); r <= FieldMaximum(spec.reader); r += step) {
      raws.push_back(r);
    }
    AlarmWatch watch(table);
    int quiet = 0;
    for (const std::int64_t r : raws) {
      RawValues raw{};
      raw[k] = static_cast<std::int32_t>(r);
      store.ResetCount();
      store.AppendRaw("", "", "", raw);
      store.ValuesRead(1, values);
      watch.Reset();
      const bool quiet_now = watch.Quiet(raw);
      ASSERT_EQ(quiet_now, !watch.Evaluate(values, 1, events).Any())
          << text << "raw " << r << ", value " << values[k];
      quiet += quiet_now;
    }
    EXPECT_EQ(quiet == 0, std::string_view(text).find("3.301") != std::string_view::npos) << text;
  }
}

// A record in limits is not quiet while a parameter counts records outside towards `after`.
TEST(AlarmWatch, NotQuietWhileARunOutsideIsCounted) {
  const LimitsTable table = Table("[MCU Temp]\nwarning = -10 .. 50\nafter = 2\n");
  AlarmWatch watch(table);
  std::vector<AlarmEvent> events;
  RawValues inside{};
  inside[kMcuTemp] = 20;
  std::array<double, kParameterCount> values{};
  EXPECT_TRUE(watch.Quiet(inside));
  values[kMcuTemp] = 55;
  EXPECT_FALSE(watch.Evaluate(values, 1, events).Any());  // outside once: no level yet
  EXPECT_FALSE(watch.Quiet(inside));
  values[kMcuTemp] = 20;
  watch.Evaluate(values, 2, events);
  EXPECT_TRUE(watch.Quiet(inside));
  EXPECT_TRUE(events.empty());
}

AlarmEvent Numbered(std::int64_t n) {
  AlarmEvent event;
  event.record = n;
  return event;
}

TEST(AlarmQueue, HoldsAHundredInOrderAndDropsTheOldest) {
  AlarmQueue queue;
  for (int n = 1; n <= 100; ++n) EXPECT_TRUE(queue.Push(Numbered(n)));
  EXPECT_FALSE(queue.Push(Numbered(101)));
  EXPECT_FALSE(queue.Push(Numbered(102)));
  EXPECT_EQ(queue.Size(), 100U);
  EXPECT_EQ(queue.Pop()->record, 3);
  EXPECT_EQ(queue.Pop()->record, 4);
  while (queue.Size() > 1) queue.Pop();
  EXPECT_EQ(queue.Pop()->record, 102);
  EXPECT_FALSE(queue.Pop());
}

TEST(AlarmCsv, RowsOfEvents) {
  const LimitsTable table = Table(
      "[Battery Volt]\nwarning = 3.5 .. 4.25\ncritical = 3.3 .. 4.4\n"
      "[OBC ID]\nwarning = REDUNDANT\n");
  std::ostringstream out;
  AlarmCsvHeaderWrite(out);
  std::string line;
  const AlarmEvent events[] = {
      {17, "2024-03-10 00:00:01", kBattery, 3.41, AlarmLevel::Warning},
      {18, "2024-03-10 00:00:02", kBattery, 3.5, AlarmLevel::Ok},
      {19, "", 0, 128, AlarmLevel::Warning},
  };
  for (const AlarmEvent& e : events) {
    AlarmCsvRowText(line, e, table, ',');
    out << line;
  }
  EXPECT_EQ(out.str(),
            "time;record;parameter;value;level;limit\r\n"
            "2024-03-10 00:00:01;17;Battery Volt;3,41;warning;3,5..4,25\r\n"
            "2024-03-10 00:00:02;18;Battery Volt;3,5;ok;3,5..4,25\r\n"
            ";19;OBC ID;REDUNDANT;warning;REDUNDANT\r\n");
}

}  // namespace
}  // namespace zavaz3
