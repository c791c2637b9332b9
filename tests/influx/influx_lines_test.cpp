// SPDX-License-Identifier: GPL-3.0-or-later
#include "influx/InfluxLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/RecordStore.h"
#include "core/RecordTime.h"

namespace zavaz3 {
namespace {

using Values = std::array<double, kParameterCount>;

// Indices of the parameters these tests set, found by name at compile time.
constexpr int kObcId = ParameterIndex("OBC ID");
constexpr int kBattery = ParameterIndex("Battery Volt");
constexpr int kRateX = ParameterIndex("Angular Rate X");
constexpr int kBurnwire = ParameterIndex("Ant Burnwire");

// 2024-03-10 12:00:00.123 UTC
constexpr std::int64_t kNoon = DaysFromDate(2024, 3, 10) * 86'400'000 + 12 * 3'600'000 + 123;

// The values of a frame's raw fields, scaled as the decoder scales them.
Values Scaled(const RawValues& raw) {
  Values values{};
  // Each raw field goes through the decoder's own scaling, so the expected lines match decoded
  // records.
  for (int k = 0; k < kParameterCount; ++k) values[k] = ScaledValue(k, raw[k]);
  return values;
}

constexpr RawValues kFrame{0, 123456, 3, 1, 195, -5, 20, 50, 165, 60, 2001, -3, 0, 1};

TEST(InfluxLines, ARecordIsOnePointWithAFloatFieldPerParameterAndItsWords) {
  InfluxLines lines;
  std::string out;
  ASSERT_TRUE(lines.RecordAppend(out, kNoon, Scaled(kFrame), InfluxSource::File, "VI0VEZ"));
  // The timestamp is kNoon's 1,710,072,000,123 ms times 1,000,000. Every field is written without
  // a type suffix, and a word field follows its own parameter's field.
  EXPECT_EQ(out,
            "zavaz3,source=file,station=VI0VEZ obc_id=0,obc_id_word=\"NOMINAL\","
            "mission_counter=123456,total_resets=3,swap_resets=1,battery_volt=3.9,mcu_temp=-5,"
            "pa_temp=20,processor_curr=50,mcu_volt_3v3=3.3,mcu_volt_1v2=1.2,angular_rate_x=2001,"
            "angular_rate_x_word=\"OFF\",angular_rate_y=-3,angular_rate_z=0,ant_burnwire=1,"
            "ant_burnwire_word=\"ENABLED\" 1710072000123000000\n");
}

TEST(InfluxLines, AWordFieldOnlyWhereTheValueHasAWord) {
  const struct {
    int k;
    double value;
    const char* field;  // the word field, or nullptr
  } cases[] = {
      {kObcId, 0, "obc_id_word=\"NOMINAL\""},
      {kObcId, 128, "obc_id_word=\"REDUNDANT\""},
      {kObcId, 5, nullptr},
      {kRateX, 2001, "angular_rate_x_word=\"OFF\""},
      {kRateX, 2000, nullptr},
      {kBurnwire, 0, "ant_burnwire_word=\"DISABLED\""},
      {kBurnwire, 2, nullptr},
      {kBattery, 0, nullptr},  // a parameter without words never has one
  };
  for (const auto& c : cases) {
    Values values{};
    values[c.k] = c.value;
    InfluxLines lines;
    std::string out;
    ASSERT_TRUE(lines.RecordAppend(out, kNoon, values, InfluxSource::Modem, "S"));
    const std::string key = ParameterKey(c.k) + "_word=";
    // A parameter with no word for the value must not have any _word field in the line.
    if (c.field == nullptr) {
      EXPECT_EQ(out.find(key), std::string::npos) << out;
    } else {
      const std::size_t at = out.find(std::string(",") + c.field);
      ASSERT_NE(at, std::string::npos) << out;
      // The character after the word field must end it, so a match on the start of a longer value
      // does not pass.
      const char after = out[at + 1 + std::string_view(c.field).size()];
      EXPECT_TRUE(after == ',' || after == ' ') << out;
    }
  }
}

// Every value a scaled field of one byte can have is written as its decimal, as the CSV has it:
// 165 * 0.02 is 3.3000000000000003 as a double, and "3.3" in the line.
TEST(InfluxLines, ScaledValuesAreTheirDecimalsNotTheDoublesNearestDigits) {
  for (std::int32_t raw = 0; raw <= 255; ++raw) {
    Values values{};
    values[kBattery] = ScaledValue(kBattery, raw);
    InfluxLines lines;
    std::string out;
    ASSERT_TRUE(lines.RecordAppend(out, kNoon, values, InfluxSource::File, "S"));
    // raw * 0.02 = (2 * raw) / 100, written with no trailing zeros
    std::string expected = std::to_string(2 * raw / 100);
    // Example: raw 165 gives 330, so 3 and hundredths 30, written 3.3 with the trailing zero
    // dropped; raw 100 gives 200, written 2 with no point.
    const int hundredths = 2 * raw % 100;
    if (hundredths != 0) {
      expected += '.';
      expected += static_cast<char>('0' + hundredths / 10);
      if (hundredths % 10 != 0) expected += static_cast<char>('0' + hundredths % 10);
    }
    EXPECT_NE(out.find(",battery_volt=" + expected + ","), std::string::npos) << raw << ": " << out;
  }
  const struct {
    double value;
    const char* text;
  } cases[] = {{-0.0, "0"}, {-128, "-128"}, {16777215, "16777215"}, {0.1 + 0.2, "0.3"}};
  for (const auto& c : cases) {
    Values values{};
    values[kBattery] = c.value;
    InfluxLines lines;
    std::string out;
    ASSERT_TRUE(lines.RecordAppend(out, kNoon, values, InfluxSource::File, "S"));
    EXPECT_NE(out.find(std::string(",battery_volt=") + c.text + ","), std::string::npos) << out;
  }
}

// The nanoseconds each point of a run gets, from the start of its millisecond.
TEST(InfluxLines, RecordsOfOneSeriesAndMillisecondGetANanosecondEach) {
  // Each row is one point. ns is its expected offset within the millisecond, counted separately
  // for each source and station text and kept while other series come between.
  const struct {
    std::int64_t ms;
    InfluxSource source;
    const char* station;
    std::int64_t ns;  // past ms * 1e6
  } run[] = {
      {1000, InfluxSource::File, "A", 0},
      {1000, InfluxSource::File, "A", 1},
      {1000, InfluxSource::File, "B", 0},   // another station: another series
      {1000, InfluxSource::Modem, "A", 0},  // another source: another series
      {1000, InfluxSource::File, "A", 2},   // the series goes on after the others
      {1000, InfluxSource::File, "A\\B", 0},
      {1000, InfluxSource::File, "A/B", 1},  // written as the same tag: one series
      {1000, InfluxSource::File, "", 0},     // no station tag
      {1000, InfluxSource::File, "", 1},
      {1001, InfluxSource::File, "A", 0},  // a later millisecond starts again
      {1001, InfluxSource::File, "A", 1},
      {1001, InfluxSource::File, "B", 0},
      {1002, InfluxSource::File, "B", 0},
  };
  // One InfluxLines serves the whole run, as it holds the counts between calls.
  InfluxLines lines;
  Values values{};
  for (const auto& r : run) {
    std::string out;
    ASSERT_TRUE(lines.RecordAppend(out, r.ms, values, r.source, r.station));
    std::string time = " ";
    time.append(std::to_string(r.ms * 1'000'000 + r.ns)).append("\n");
    // Only the end of the line is checked: the point's nanosecond time and its newline.
    EXPECT_TRUE(out.ends_with(time)) << out << " after " << r.ms << " " << r.station;
  }
}

TEST(InfluxLines, AlarmsCountTheirOwnSeriesOneForEachParameter) {
  const LimitsParse parse = LimitsParseText(
      "[Battery Volt]\nwarning = 3.5 .. 4.25\ncritical = 3.2 .. -\n"
      "[MCU Temp]\nwarning = - .. 50\n",
      "limits.ini");
  ASSERT_TRUE(parse.errors.empty());
  // Two warnings and a return to ok for the battery, all at kNoon; 3.4000000000000004 is written
  // 3.4 in the line.
  const AlarmEvent battery{1, "", kBattery, 3.4000000000000004, AlarmLevel::Warning};
  const AlarmEvent temp{1, "", ParameterIndex("MCU Temp"), 51, AlarmLevel::Warning};
  const AlarmEvent back{2, "", kBattery, 3.6, AlarmLevel::Ok};
  InfluxLines lines;
  std::string out;
  // A record point of the same station and millisecond is another series.
  ASSERT_TRUE(lines.RecordAppend(out, kNoon, Values{}, InfluxSource::Satnogs, "Station 877"));
  ASSERT_TRUE(
      lines.AlarmAppend(out, kNoon, battery, parse.table, InfluxSource::Satnogs, "Station 877"));
  ASSERT_TRUE(
      lines.AlarmAppend(out, kNoon, temp, parse.table, InfluxSource::Satnogs, "Station 877"));
  ASSERT_TRUE(
      lines.AlarmAppend(out, kNoon, back, parse.table, InfluxSource::Satnogs, "Station 877"));
  // The record point is skipped here; its own series leaves the alarm counts at 0.
  const std::string alarms = out.substr(out.find("zavaz3_alarm"));
  // The battery and temperature alarms are separate series by their parameter tag, so both take
  // offset 0 and the battery's return takes 1. The space in the station is escaped, and limit
  // shows the warning range, with - for an open end.
  EXPECT_EQ(alarms,
            "zavaz3_alarm,parameter=battery_volt,source=satnogs,station=Station\\ 877 "
            "level=\"warning\",value=3.4,limit=\"3.5..4.25\" 1710072000123000000\n"
            "zavaz3_alarm,parameter=mcu_temp,source=satnogs,station=Station\\ 877 "
            "level=\"warning\",value=51,limit=\"-..50\" 1710072000123000000\n"
            "zavaz3_alarm,parameter=battery_volt,source=satnogs,station=Station\\ 877 "
            "level=\"ok\",value=3.6,limit=\"3.5..4.25\" 1710072000123000001\n");
}

// A run of records with shared milliseconds, in the order a load gives them.
std::string RunLines(InfluxLines& lines) {
  std::string out;
  const LimitsTable limits;
  // Twelve records, four to each millisecond by n / 4, with every third from VI0VEZ; each is
  // followed by an ok alarm with no limits.
  for (int n = 0; n < 12; ++n) {
    Values values = Scaled(kFrame);
    values[kBattery] = ScaledValue(kBattery, 150 + n);
    const char* station = n % 3 == 0 ? "VI0VEZ" : "Station_877-FN31";
    lines.RecordAppend(out, kNoon + n / 4, values, InfluxSource::Satnogs, station);
    // The return values are not checked: only the bytes matter when runs are compared.
    lines.AlarmAppend(out, kNoon + n / 4, {n, "", kBattery, values[kBattery], AlarmLevel::Ok},
                      limits, InfluxSource::Satnogs, station);
  }
  return out;
}

// The text of a value is kept from one record to the next: a value that changes, comes back or
// changes sign by zero gets its own text each time.
TEST(InfluxLines, EachValueGetsItsOwnTextRecordAfterRecord) {
  InfluxLines lines;
  // The same value three times, a double near it, then the value again; zero and negative zero; a
  // whole number; and a sum with a long binary tail.
  const double run[] = {3.3, 3.3, 3.3000000000000003, 3.3, 0.0, -0.0, 4, 0.1 + 0.2};
  const char* texts[] = {"3.3", "3.3", "3.3", "3.3", "0", "0", "4", "0.3"};
  for (std::size_t k = 0; k < std::size(run); ++k) {
    Values values{};
    values[kBattery] = run[k];
    std::string out;
    ASSERT_TRUE(lines.RecordAppend(out, kNoon + static_cast<std::int64_t>(k), values,
                                   InfluxSource::Modem, "A"));
    EXPECT_NE(out.find(std::string(",battery_volt=") + texts[k] + ","), std::string::npos)
        << k << ": " << out;
  }
}

TEST(InfluxLines, TheSameRunGivesTheSameBytes) {
  InfluxLines first;
  InfluxLines second;
  const std::string once = RunLines(first);
  // Two fresh instances give the same bytes for the same run, and after Reset a used one does too,
  // so Reset clears what the first run left.
  EXPECT_EQ(RunLines(second), once);
  first.Reset();
  EXPECT_EQ(RunLines(first), once);
}

TEST(InfluxLines, AResetStartsTheCountAgain) {
  InfluxLines lines;
  std::string out;
  lines.RecordAppend(out, 5, Values{}, InfluxSource::File, "A");
  lines.RecordAppend(out, 5, Values{}, InfluxSource::File, "A");
  // Two points of one series in millisecond 5 get 5,000,000 and then 5,000,001.
  EXPECT_TRUE(out.ends_with(" 5000001\n")) << out;
  lines.Reset();
  lines.RecordAppend(out, 5, Values{}, InfluxSource::File, "A");
  // After Reset the same series starts again at offset 0.
  EXPECT_TRUE(out.ends_with(" 5000000\n")) << out;
}

// A run that meets more series than are kept still counts each one's shared milliseconds.
TEST(InfluxLines, ManySeriesKeepTheirCounts) {
  InfluxLines lines;
  std::string out;
  // 3,000 stations, each with two points in every one of three milliseconds; out is cleared so
  // that each check sees one line only.
  for (std::int64_t ms = 0; ms < 3; ++ms) {
    for (int s = 0; s < 3000; ++s) {
      for (int n = 0; n < 2; ++n) {
        out.clear();
        ASSERT_TRUE(lines.RecordAppend(out, ms, Values{}, InfluxSource::Modem, std::to_string(s)));
        std::string time = " ";
        time.append(std::to_string(ms * 1'000'000 + n)).append("\n");
        // The second point of each station in a millisecond must still get offset 1 after the
        // 2,999 others.
        ASSERT_TRUE(out.ends_with(time)) << out;
      }
    }
  }
}

TEST(InfluxLines, WhatCannotBeAPointIsLeftOut) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  InfluxLines lines;
  std::string out = "kept\n";
  Values none{};
  none.fill(nan);
  // With every field NaN there is no field to write, so there is no point.
  EXPECT_FALSE(lines.RecordAppend(out, kNoon, none, InfluxSource::File, "S"));
  // 9,223,372,036,854,000,000 ns is below the int64 maximum of 9,223,372,036,854,775,807, yet this
  // millisecond is refused, while 9,223,372,036,853 is taken below.
  EXPECT_FALSE(lines.RecordAppend(out, 9'223'372'036'854, Values{}, InfluxSource::File, "S"));
  // -9,223,372,036,855,000,000 is below the int64 minimum of -9,223,372,036,854,775,808.
  EXPECT_FALSE(lines.RecordAppend(out, -9'223'372'036'855, Values{}, InfluxSource::File, "S"));
  const LimitsTable limits;
  EXPECT_FALSE(lines.AlarmAppend(out, kNoon, {1, "", kBattery, inf, AlarmLevel::Critical}, limits,
                                 InfluxSource::File, "S"));
  // Refused points and alarms add nothing, not even part of a line.
  EXPECT_EQ(out, "kept\n");
  // The latest and the earliest millisecond still fit, and a value that is not finite is left
  // out of a point that has others.
  Values some{};
  some[kBattery] = inf;
  some[kObcId] = nan;
  ASSERT_TRUE(lines.RecordAppend(out, 9'223'372'036'853, some, InfluxSource::File, "S"));
  EXPECT_EQ(out.find("battery_volt"), std::string::npos);
  EXPECT_EQ(out.find("obc_id"), std::string::npos);
  EXPECT_TRUE(out.ends_with(" 9223372036853000000\n")) << out;
  ASSERT_TRUE(lines.RecordAppend(out, -9'223'372'036'854, Values{}, InfluxSource::File, "S"));
  EXPECT_TRUE(out.ends_with(" -9223372036854000000\n")) << out;
  // A millisecond before 1970 is written as a negative nanosecond time.
  EXPECT_TRUE(lines.RecordAppend(out, -1, Values{}, InfluxSource::File, "S"));
  EXPECT_TRUE(out.ends_with(" -1000000\n")) << out;
}

TEST(InfluxLines, TheStationIsTheObserverElseTheCallSignAsUtf8AndIsCut) {
  EXPECT_EQ(InfluxStation("Station_877-FN31", "VI0VEZ"), "Station_877-FN31");
  EXPECT_EQ(InfluxStation("", "VI0VEZ"), "VI0VEZ");
  // A byte above 0x7F in the call sign comes out as its two-byte UTF-8 form.
  EXPECT_EQ(InfluxStation("", "VI0\xB0"), "VI0\xC2\xB0");
  InfluxLines lines;
  std::string out;
  ASSERT_TRUE(
      lines.RecordAppend(out, kNoon, Values{}, InfluxSource::Modem, std::string(1000, 'x') + "\n"));
  // A 1,000-character station is cut to 256 characters, so its trailing newline never reaches the
  // line.
  EXPECT_TRUE(out.starts_with("zavaz3,source=modem,station=" + std::string(256, 'x') + " ")) << out;
  out.clear();
  ASSERT_TRUE(lines.RecordAppend(out, kNoon, Values{}, InfluxSource::Modem, "AB\n\0"));
  // The newline in the station becomes a three-byte UTF-8 sequence, leaving the point's own
  // newline as the only one.
  EXPECT_TRUE(out.starts_with("zavaz3,source=modem,station=AB\xEF\xBF\xBD "));
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
}

}  // namespace
}  // namespace zavaz3
