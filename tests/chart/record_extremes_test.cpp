// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/RecordExtremes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zavaz3 {
namespace {

constexpr int kCounter = 1;  // Mission Counter: scale 1, 24 bits

// Record i (from 1) holds (i * 7919) % 10007 in every parameter.
RecordStore Store(int count) {
  RecordStore store;
  store.SetLimit(RecordStore::kNoLimit);
  for (int i = 1; i <= count; ++i) {
    RawValues raw;
    raw.fill(static_cast<std::int32_t>(static_cast<std::int64_t>(i) * 7919 % 10007));
    store.AppendRaw("", "", "", raw);
  }
  return store;
}

// Runs that start and end inside, on and across the edges of blocks of 64 and 4096 rows.
TEST(RecordExtremes, RangesGiveWhatEveryRowGives) {
  const RecordStore store = Store(300'000);
  RecordExtremes index;
  index.Update(store);
  const std::pair<int, int> runs[] = {
      {0, 1},           {0, 64},
      {5, 70},          {63, 65},
      {64, 4096},       {1, 4095},
      {4000, 9000},     {0, 300'000},
      {12345, 262'150}, {299'999, 300'000},
      {100, 100},       {262'144, 300'000},
  };
  for (const auto& [first, end] : runs) {
    double low = 1e9;
    double high = -1e9;
    for (int row = first; row < end; ++row) {
      low = std::min(low, store.Value(row + 1, kCounter));
      high = std::max(high, store.Value(row + 1, kCounter));
    }
    const Extremes e = index.Range(kCounter, first, end);
    if (first == end) {
      EXPECT_TRUE(e.Empty());
      continue;
    }
    EXPECT_EQ(e.low, low) << first << ".." << end;
    EXPECT_EQ(e.high, high) << first << ".." << end;
  }
}

// Records added later are read once; a reset store is read again from its first record.
TEST(RecordExtremes, FollowsTheStoreAsItGrowsAndIsReset) {
  RecordStore store;
  store.SetLimit(RecordStore::kNoLimit);
  RecordExtremes index;
  const auto add = [&store](int value) { store.AppendRaw("", "", "", {0, value}); };
  for (int i = 0; i < 100; ++i) add(10);
  index.Update(store);
  add(500);  // in the same block as the last ones
  index.Update(store);
  EXPECT_EQ(index.Rows(), 101);
  EXPECT_EQ(index.Range(kCounter, 0, 101).high, 500);
  store.ResetCount();
  for (int i = 0; i < 150; ++i) add(3);
  index.Update(store);
  EXPECT_EQ(index.Range(kCounter, 0, 150).high, 3);  // nothing of the earlier records
}

void TimedAppend(RecordStore& store, std::string_view timestamp, int value) {
  store.AppendRaw(timestamp, "", "", {0, value});
}

// A record without a time stands at the time of the record before it, or of the first timed
// one when none came before; a time that runs back stands at the latest before it.
TEST(RecordExtremes, RowsWithoutATimeStandAtTheirNeighbours) {
  RecordStore store;
  TimedAppend(store, "", 1);                             // row 0: the first time
  TimedAppend(store, "2024-03-10 10:00:00", 2);          // row 1
  TimedAppend(store, "no time", 3);                      // row 2: row 1's
  TimedAppend(store, "2024-03-10 10:00:05.500", 4);      // row 3
  TimedAppend(store, "2024-03-10 09:00:00", 5);          // row 4: back in time, row 3's
  TimedAppend(store, "2024-03-10 11:00:00.000 UTC", 6);  // row 5, an hour later
  RecordExtremes index;
  index.Update(store);
  const std::int64_t ten = RecordTimeParse("2024-03-10 10:00:00")->ms;
  const std::int64_t times[] = {ten, ten, ten, ten + 5500, ten + 5500, ten + 3'600'000};
  for (int row = 0; row < 6; ++row) EXPECT_EQ(index.TimeOf(row), times[row]) << row;
  EXPECT_EQ(index.FirstTime(), ten);
  EXPECT_EQ(index.LastTime(), ten + 3'600'000);
  EXPECT_EQ(index.RowAtOrAfter(ten - 1), 0);
  EXPECT_EQ(index.RowAtOrAfter(ten + 1), 3);
  EXPECT_EQ(index.RowAtOrAfter(ten + 5501), 5);  // the gap holds no row
  EXPECT_EQ(index.RowAtOrAfter(ten + 3'600'001), 6);
}

TEST(RecordExtremes, RowAtOrAfterAcrossBlocks) {
  RecordStore store;
  store.SetLimit(RecordStore::kNoLimit);
  std::string text;
  for (int i = 0; i < 10'000; ++i) {  // one record every 2 s, the 5000th without a time
    text.clear();
    RecordTimeAppend(text, {std::int64_t{2000} * i, TimeShape::Seconds});
    TimedAppend(store, i == 5000 ? "" : text, i);
  }
  RecordExtremes index;
  index.Update(store);
  for (int row : {0, 63, 64, 65, 4095, 4096, 5001, 9999}) {
    EXPECT_EQ(index.RowAtOrAfter(std::int64_t{2000} * row - 1), row) << row;
    EXPECT_EQ(index.RowAtOrAfter(std::int64_t{2000} * row), row) << row;
  }
  EXPECT_EQ(index.TimeOf(5000), 2000 * 4999);  // its neighbour's: the moment before it has none
  EXPECT_EQ(index.RowAtOrAfter(2000 * 5000 - 1), 5001);
}

}  // namespace
}  // namespace zavaz3
