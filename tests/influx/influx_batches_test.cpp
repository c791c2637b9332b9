// SPDX-License-Identifier: GPL-3.0-or-later
#include "influx/InfluxBatches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/RecordStore.h"

namespace zavaz3 {
namespace {

constexpr int kMcuTemp = ParameterIndex("MCU Temp");

// Record n at 2024-03-10 12:00:00 plus n seconds (two records to a second from 1000 on, so that
// some share their time), with an MCU temperature that leaves -10..40 every 7th record; every
// 5th heard by a station that names itself.
void StoreFill(RecordStore& store, int count, const std::vector<int>& without_time = {}) {
  store.SetLimit(RecordStore::kNoLimit);
  for (int n = 1; n <= count; ++n) {
    const int second = n < 1000 ? n : 1000 + (n - 1000) / 2;
    char time[32];
    std::snprintf(time, sizeof time, "2024-03-10 %02d:%02d:%02d", 12 + second / 3600,
                  second / 60 % 60, second % 60);
    RawValues raw{};
    raw[kMcuTemp] = n % 7 == 0 ? 45 : 20;
    const bool timeless = std::ranges::find(without_time, n) != without_time.end();
    store.AppendRaw(timeless ? "" : time, n % 3 == 0 ? "VI0VEZ" : "OK0ABC", "ZAVAZ3", raw,
                    n % 5 == 0 ? "Station_1042-JO62" : "");
  }
}

LimitsTable McuLimits() {
  const LimitsParse parse = LimitsParseText("[MCU Temp]\nwarning = -10 .. 40\n", "limits.ini");
  EXPECT_TRUE(parse.errors.empty());
  return parse.table;
}

// The lines of the store as one InfluxLines run gives them, record by record.
std::string AllLines(const RecordStore& store, const LimitsTable& limits) {
  InfluxLines lines;
  AlarmWatch watch(limits);
  std::vector<AlarmEvent> events;
  std::string out;
  for (int n = 1; n <= store.Count(); ++n) {
    const TelemetryRecord record = store.Slot(n);
    events.clear();
    if (!limits.Empty()) watch.Evaluate(record.values, n, events);
    const auto ms = store.TimeMs(n);
    const std::string station = InfluxStation(record.observer, record.source_call);
    if (!ms || !lines.RecordAppend(out, *ms, record.values, InfluxSource::File, station)) {
      continue;
    }
    for (const AlarmEvent& event : events) {
      lines.AlarmAppend(out, *ms, event, limits, InfluxSource::File, station);
    }
  }
  return out;
}

std::vector<InfluxBatch> AllBatches(InfluxBatches& batches) {
  std::vector<InfluxBatch> all;
  while (std::optional<InfluxBatch> batch = batches.Next()) all.push_back(std::move(*batch));
  EXPECT_FALSE(batches.Next());
  return all;
}

std::size_t LinesIn(const std::string& text) {
  return static_cast<std::size_t>(std::ranges::count(text, '\n'));
}

// Batches of 5,000 lines hold every record's point in order, the last batch the rest.
TEST(InfluxBatches, FiveThousandLinesABatch) {
  RecordStore store;
  StoreFill(store, 12'001);
  const LimitsTable none;
  InfluxBatches batches(store, store.Count(), none, InfluxSource::File);
  const std::vector<InfluxBatch> all = AllBatches(batches);
  ASSERT_EQ(all.size(), 3U);
  std::string joined;
  int next_record = 1;
  for (const InfluxBatch& batch : all) {
    EXPECT_EQ(batch.lines, LinesIn(batch.text));
    EXPECT_EQ(batch.first_record, next_record);
    next_record = batch.last_record + 1;
    joined += batch.text;
  }
  EXPECT_EQ(all[0].lines, 5000U);
  EXPECT_EQ(all[1].lines, 5000U);
  EXPECT_EQ(all[2].lines, 2001U);
  EXPECT_EQ(all[2].last_record, 12'001);
  EXPECT_EQ(joined, AllLines(store, none));
  EXPECT_EQ(batches.RecordsRead(), 12'001);
}

// A record's alarm lines follow its point; where they do not fit, the rest opens the next batch,
// which names the record too. Only the records asked for are read.
TEST(InfluxBatches, AlarmLinesFollowTheirRecordAcrossBatches) {
  RecordStore store;
  StoreFill(store, 1200);
  const LimitsTable limits = McuLimits();
  for (const std::size_t size : {1U, 2U, 3U, 7U, 5000U}) {
    SCOPED_TRACE(size);
    InfluxBatches batches(store, 1100, limits, InfluxSource::File, size);
    std::string joined;
    std::size_t alarms = 0;
    const std::vector<InfluxBatch> all = AllBatches(batches);
    for (std::size_t i = 0; i < all.size(); ++i) {
      const InfluxBatch& batch = all[i];
      EXPECT_EQ(batch.lines, LinesIn(batch.text));
      if (i + 1 < all.size()) {
        EXPECT_EQ(batch.lines, size);
      }
      // A batch that opens with an alarm line carries on the record of the batch before.
      if (batch.text.starts_with("zavaz3_alarm")) {
        ASSERT_GT(i, 0U);
        EXPECT_EQ(batch.first_record, all[i - 1].last_record);
      }
      joined += batch.text;
    }
    for (std::size_t at = 0; (at = joined.find("zavaz3_alarm,", at)) != std::string::npos; ++at) {
      ++alarms;
    }
    RecordStore first_1100;
    StoreFill(first_1100, 1100);
    EXPECT_EQ(joined, AllLines(first_1100, limits));
    // Up and down every 7th record: 157 records of 1,100.
    EXPECT_EQ(alarms, 2U * 157);
  }
}

// A record without a time has no point, and is told; its alarm levels still count, as the alarm
// CSV counts them.
TEST(InfluxBatches, RecordsWithoutATimeAreLeftOut) {
  RecordStore store;
  StoreFill(store, 30, {7, 30});
  const LimitsTable limits = McuLimits();
  InfluxBatches batches(store, store.Count(), limits, InfluxSource::Satnogs);
  const std::vector<InfluxBatch> all = AllBatches(batches);
  ASSERT_EQ(all.size(), 1U);
  EXPECT_EQ(batches.LeftOut(), 2);
  EXPECT_EQ(all[0].last_record, 29);
  // Record 7's rise is not written, record 8's fall is; 14, 21 and 28 rise and fall, and
  // record 15 was heard by a station that names itself.
  std::ostringstream csv;
  AlarmCsvWrite(csv, store, store.Count(), limits, '.');
  EXPECT_EQ(LinesIn(csv.str()), 1U + 8);
  EXPECT_EQ(LinesIn(all[0].text), 28U + 7);
  EXPECT_NE(all[0].text.find("source=satnogs,station=OK0ABC level=\"ok\""), std::string::npos);
  EXPECT_NE(all[0].text.find("zavaz3_alarm,parameter=mcu_temp,source=satnogs,"
                             "station=Station_1042-JO62 level=\"ok\""),
            std::string::npos);
}

TEST(InfluxBatches, NoRecordsNoBatch) {
  RecordStore store;
  const LimitsTable limits = McuLimits();
  InfluxBatches batches(store, 0, limits, InfluxSource::File);
  EXPECT_FALSE(batches.Next());
}

}  // namespace
}  // namespace zavaz3
