// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/RecordStore.h"

#include <gtest/gtest.h>

#include "core/RecordTime.h"

namespace zavaz3 {
namespace {

TEST(RecordTimeParse, TimesOfEachShapeComeBackAsTheSameText) {
  const struct {
    std::string_view text;
    std::int64_t ms;
  } cases[] = {
      {"1970-01-01 00:00:00", 0},
      {"2022-08-22 12:00:00", 1661169600000},
      {"2022-08-22 12:00:00.007", 1661169600007},
      {"2022-08-22 12:00:00.999 UTC", 1661169600999},
      {"2024-02-29 23:59:59", 1709251199000},    // a leap day
      {"1969-12-31 23:59:59.999", -1},           // before 1970
      {"0001-01-01 00:00:00", -62135596800000},  // the first of UnixTimeText's years
      {"9999-12-31 23:59:59", 253402300799000},
      {"2000-02-29 00:00:00", 951782400000},   // a leap day of a year divisible by 400
      {"2100-02-28 23:59:59", 4107542399000},  // no leap day in a year divisible by 100
      {"2022-12-31 23:59:59.999 UTC", 1672531199999},
  };
  for (const auto& c : cases) {
    const std::optional<RecordTime> time = RecordTimeParse(c.text);
    ASSERT_TRUE(time) << c.text;
    EXPECT_EQ(time->ms, c.ms) << c.text;
    std::string text;
    RecordTimeAppend(text, *time);
    EXPECT_EQ(text, c.text);
  }
}

// Texts that would not come back the same are no times: the store keeps them as they are.
TEST(RecordTimeParse, TextsThatAreNoTime) {
  for (std::string_view text : {
           "",
           "2022-08-22",
           "2022-08-22 12:00:00.00",
           "2022-08-22 12:00:00 UTC",
           "2022-13-01 00:00:00",
           "2023-02-29 00:00:00",
           "2022-04-31 00:00:00",
           "2022-08-22 24:00:00",
           "2022-08-22 12:60:00",
           "2022-08-22 12:00:60",
           "0000-01-01 00:00:00",
           "2022/08/22 12:00:00",
           "2022-08-22T12:00:00",
           "2022-08-22 12:00:00.000 UTX",
           "2022-08-22 12:00:00,000",
           "+022-08-22 12:00:00",
           "2022-08-22 1:00:00\xB0",
           "2022-08-22 12:00:00.00 ",
           "timestamp;OBC ID;OBC",
           "2022-00-10 00:00:00",
           "2022-08-00 00:00:00",
           "1900-02-29 00:00:00",
           "2022-08-22 12:00:00.000 utc",
           "2022-08-22 12:00:00 000",
       }) {
    EXPECT_FALSE(RecordTimeParse(text)) << text;
  }
}

// The text is read eight chars at a time: any char that is no digit where a digit stands, and any
// other char where a mark stands, in any position of each shape, makes it no time.
TEST(RecordTimeParse, AnyWrongCharInAnyPlaceIsNoTime) {
  constexpr std::string_view kTime = "2024-02-29 23:59:59.999 UTC";
  constexpr char kNoDigits[] = {
      '/',  ':',    '-',    ' ',    '.',   'a',
      '\0', '\x7F', '\xB0', '\xFF', '\xB9'};  // the last: '9' with the high bit set
  for (const std::size_t size : {19, 23, 27}) {
    const std::string valid(kTime.substr(0, size));
    ASSERT_TRUE(RecordTimeParse(valid)) << valid;
    for (std::size_t at = 0; at < size; ++at) {
      const bool digit = valid[at] >= '0' && valid[at] <= '9';
      std::string text = valid;
      for (const char c : kNoDigits) {
        if (c == valid[at]) continue;
        text[at] = c;
        EXPECT_FALSE(RecordTimeParse(text)) << text << " at " << at;
      }
      if (!digit) {
        text[at] = '0';
        EXPECT_FALSE(RecordTimeParse(text)) << text << " at " << at;
      }
    }
  }
}

// Every day of the years 1..9999, in turn in each shape, at a time of day that moves through the
// day: the number agrees with DaysFromDate, and the text comes back the same.
TEST(RecordTimeParse, EveryDayOfEveryYear) {
  constexpr std::int64_t kDay = 86'400'000;
  const std::int64_t first = DaysFromDate(1, 1, 1);
  const std::int64_t last = DaysFromDate(9999, 12, 31);
  std::string text;
  for (std::int64_t days = first; days <= last; ++days) {
    const auto shape = static_cast<TimeShape>(days % 3 < 0 ? days % 3 + 3 : days % 3);
    std::int64_t in_day = (days - first) * 7'654'321 % kDay;
    if (shape == TimeShape::Seconds) in_day -= in_day % 1000;
    text.clear();
    RecordTimeAppend(text, {days * kDay + in_day, shape});
    const CivilDate date = DateFromDays(days);
    const std::optional<RecordTime> time = RecordTimeParse(text);
    ASSERT_TRUE(time) << text;
    ASSERT_EQ(time->ms, DaysFromDate(date.year, date.month, date.day) * kDay + in_day) << text;
    ASSERT_EQ(time->shape, shape) << text;
  }
}

TEST(DateFromDays, EveryDayOfFourHundredYearsGoesBothWays) {
  for (std::int64_t days = DaysFromDate(1900, 1, 1); days < DaysFromDate(2300, 1, 1); ++days) {
    const CivilDate date = DateFromDays(days);
    ASSERT_EQ(DaysFromDate(date.year, date.month, date.day), days);
  }
}

TelemetryRecord Record(std::string timestamp, std::string call, std::string name, double value) {
  TelemetryRecord record;
  record.timestamp = std::move(timestamp);
  record.source_call = std::move(call);
  record.source_name = std::move(name);
  for (int k = 0; k < kParameterCount; ++k) record.values[k] = value * (k + 1);
  return record;
}

void ExpectSame(const TelemetryRecord& got, const TelemetryRecord& want) {
  EXPECT_EQ(got.timestamp, want.timestamp);
  EXPECT_EQ(got.source_call, want.source_call);
  EXPECT_EQ(got.source_name, want.source_name);
  EXPECT_EQ(got.observer, want.observer);
  for (int k = 0; k < kParameterCount; ++k) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got.values[k]),
              std::bit_cast<std::uint64_t>(want.values[k]))
        << want.timestamp << " parameter " << k;
  }
}

// What goes in comes out, byte for byte, whether it is kept as numbers or beside them.
TEST(RecordStore, ReadsBackEveryRecordAsWritten) {
  const TelemetryRecord records[] = {
      Record("2022-08-22 12:00:00", "VI0VEZ", "ZAVAZ3", 1),
      Record("2022-08-22 12:00:00.250 UTC", "VI0VEZ", "ZAVAZ3", 0.02),  // whole multiples of
      Record("2022-08-22 12:00:00.250", "VI0VEZ", "ZAVAZ3", -40),       // the scales
      Record("", std::string(6, '\0'), std::string(6, '\0'), 0),
      Record("2022-02-30 12:00:00", "VI0VEZ", "ZAVAZ3", 3.14159),  // no time; no whole values
      Record("timestamp;OBC ID;O",
             "A\xB0"
             "B",
             "\xFF", -0.0),
      Record("2022-02-30 12:00:00", "VI0VEZ", "ZAVAZ\xC4", 1e300),
      Record("2022-08-22 12:00:00", "VI0VEZ", "ZAVAZ3", 2147483648.0),  // past 32 bits
  };
  RecordStore store;
  for (const TelemetryRecord& record : records) store.Append(record);
  ASSERT_EQ(store.Count(), static_cast<int>(std::size(records)));
  for (int n = 1; n <= store.Count(); ++n) {
    ExpectSame(store.Slot(n), records[n - 1]);
    for (int k = 0; k < kParameterCount; ++k) {
      EXPECT_EQ(store.Value(n, k), records[n - 1].values[k]);
    }
  }
  EXPECT_EQ(store.TimeMs(1), 1661169600000);
  EXPECT_EQ(store.TimeMs(4), std::nullopt);  // no timestamp
  EXPECT_EQ(store.TimeMs(5), std::nullopt);  // no time
}

// Consecutive records are compared with the one before to share its time and label: texts that
// differ from the one before in a single char, anywhere, or in length are still their own.
TEST(RecordStore, RecordsThatDifferInOneCharKeepTheirOwnTexts) {
  const std::string texts[] = {"2022-08-22 12:00:00", "2022-08-22 12:00:00.250",
                               "2022-08-22 12:00:00.250 UTC", "no time at all, but a long text",
                               "ab"};
  const std::string call = "VI0VEZ";
  const std::string name = "ZAVAZ3";
  for (const std::string& base : texts) {
    std::vector<TelemetryRecord> written;
    RecordStore store;
    const auto append = [&](std::string timestamp, std::string c, std::string n) {
      written.push_back(Record(std::move(timestamp), std::move(c), std::move(n), 1));
      store.Append(written.back());
    };
    append(base, call, name);
    for (std::size_t at = 0; at < base.size(); ++at) {
      std::string changed = base;
      changed[at] = changed[at] == '1' ? '2' : '1';
      append(changed, call, name);
      append(base, call, name);
    }
    append(base + "0", call, name);
    append(base.substr(0, base.size() - 1), call, name);
    for (std::size_t at = 0; at < call.size(); ++at) {
      std::string other_call = call;
      other_call[at] = '\xB0';
      std::string other_name = name;
      other_name[at] = '\0';
      append(base, other_call, name);
      append(base, call, other_name);
      append(base, call, name);
    }
    append(base, call + "X", name);
    append(base, call, "Z");
    append(base, "", name);
    append(base, call, name);
    // The station that heard the frame is part of the label: "AB" + "C" is not "A" + "BC".
    for (const char* observer : {"Station_1042-JO62", "Station_877-FN31", "", "Station_1042-JO6"}) {
      written.push_back(Record(base, call, name, 1));
      written.back().observer = observer;
      store.Append(written.back());
    }
    append(base, "VI0VE", "ZZAVAZ3");
    append(base, call, name);
    for (int n = 1; n <= store.Count(); ++n) ExpectSame(store.Slot(n), written[n - 1]);
  }
}

// A slot re-used after a reset keeps nothing of its former record: not its side values either.
TEST(RecordStore, SlotsOutsideTheCountKeepTheirContentsUntilOverwritten) {
  RecordStore store;
  store.Append(Record("2022-02-30 00:00:00", "AAAAAA", "BBBBBB", 0.5));
  store.Append(Record("2022-08-22 12:00:00", "CCCCCC", "DDDDDD", 7));
  store.ResetCount();
  EXPECT_EQ(store.Count(), 0);
  ExpectSame(store.Slot(2), Record("2022-08-22 12:00:00", "CCCCCC", "DDDDDD", 7));
  ExpectSame(store.Slot(3), TelemetryRecord{});  // never written: an empty record
  ExpectSame(store.Slot(500000), TelemetryRecord{});
  ExpectSame(store.Slot(0), TelemetryRecord{});
  store.Append(Record("2022-08-22 12:00:01", "AAAAAA", "BBBBBB", 2));
  ExpectSame(store.Slot(1), Record("2022-08-22 12:00:01", "AAAAAA", "BBBBBB", 2));
}

// At the limit the store is full; the limit may be the default, any other, or none at all, and
// records past a block of the store read back like the first.
TEST(RecordStore, FullAtItsLimit) {
  const struct {
    int limit;
    int appended;
    bool full;
  } cases[] = {
      {RecordStore::kMaxRecords, RecordStore::kMaxRecords - 1, false},
      {RecordStore::kMaxRecords, RecordStore::kMaxRecords, true},
      {100'000, 99'999, false},
      {100'000, 100'000, true},
      {RecordStore::kNoLimit, 200'000, false},
  };
  for (const auto& c : cases) {
    RecordStore store;
    store.SetLimit(c.limit);
    EXPECT_EQ(store.Limit(), c.limit);
    for (int n = 1; n <= c.appended; ++n) {
      store.AppendRaw("2022-08-22 12:00:00", "VI0VEZ", "ZAVAZ3", {n});
    }
    EXPECT_EQ(store.Full(), c.full) << c.limit << " " << c.appended;
    EXPECT_EQ(store.Value(c.appended, 0), c.appended);
    EXPECT_EQ(store.Slot(c.appended).source_call, "VI0VEZ");
  }
}

TEST(RecordLimitParse, NumbersUpToAHundredMillionOrAll) {
  const struct {
    std::string_view text;
    std::optional<int> limit;
  } cases[] = {
      {"32767", 32767},
      {"1", 1},
      {"100000000", 100'000'000},
      {"0100", 100},
      {"ALL", RecordStore::kNoLimit},
      {"all", RecordStore::kNoLimit},
      {"0", std::nullopt},
      {"100000001", std::nullopt},
      {"4294967297", std::nullopt},
      {"-5", std::nullopt},
      {"+5", std::nullopt},
      {"1e6", std::nullopt},
      {"12.5", std::nullopt},
      {"", std::nullopt},
      {"al", std::nullopt},
      {"alle", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(RecordLimitParse(c.text), c.limit) << c.text;
}

}  // namespace
}  // namespace zavaz3
