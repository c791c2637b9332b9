// SPDX-License-Identifier: GPL-3.0-or-later
#include "limits/Limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace zavaz3 {
namespace {

constexpr int kBattery = ParameterIndex("Battery Volt");
constexpr int kObc = ParameterIndex("OBC ID");
constexpr int kMcuTemp = ParameterIndex("MCU Temp");
constexpr int kRateX = ParameterIndex("Angular Rate X");

// Parses text as read from limits.ini and returns the table even after errors, since EXPECT_TRUE
// does not stop the test. The streamed message, and so front(), is evaluated only when the check
// fails, which is only when errors is non-empty.
LimitsTable Parsed(std::string_view text) {
  const LimitsParse parse = LimitsParseText(text, "limits.ini");
  EXPECT_TRUE(parse.errors.empty()) << parse.errors.front().Message();
  return parse.table;
}

// The text mixes CRLF and LF line ends, a tab before a key, trailing # comments, and ranges with
// or without spaces around the dots. A - in place of a bound leaves that side open, and a list
// such as OFF, 500, -500 names single values.
TEST(LimitsParseText, LevelsOfOneValue) {
  const LimitsTable table = Parsed(
      "# comment\r\n"
      "[Battery Volt]\r\n"
      "warning = 3.5 .. 4.25      # inside: ok\r\n"
      "critical = 3.3..4.4\r\n"
      "[OBC ID]\n"
      "warning = REDUNDANT\n"
      "[MCU Temp]\n"
      "\twarning = - .. 50\n"
      "critical = -20 .. -\n"
      "[Angular Rate X]\n"
      "critical = OFF, 500, -500\n"
      "[MCU Volt 3V3]\n"
      "warning = 3.2 .. 3.3\n");
  // Each case gives a parameter index, a measured value and the level LevelOf must return. For
  // Battery Volt, 3.49 lies outside the warning range 3.5 .. 4.25 but inside the critical range
  // 3.3 .. 4.4, so it is Warning; 3.28 leaves both, so it is Critical. Angular Rate X is Critical
  // at 2001, which the tlm report shows as OFF, and at -500, but Ok at 499, which is in no list.
  const struct {
    int k;
    double v;
    AlarmLevel level;
  } cases[] = {
      {kBattery, 3.5, AlarmLevel::Ok},  // bounds belong to the range
      {kBattery, 4.25, AlarmLevel::Ok},
      {kBattery, 3.49, AlarmLevel::Warning},
      {kBattery, 4.26, AlarmLevel::Warning},
      {kBattery, 3.3, AlarmLevel::Warning},
      {kBattery, 3.28, AlarmLevel::Critical},
      {kBattery, 165 * 0.02, AlarmLevel::Warning},  // 3.3000000000000003: on the bound as shown
      {kBattery, 221 * 0.02, AlarmLevel::Critical},
      {kBattery, 4.42, AlarmLevel::Critical},
      {kObc, 0, AlarmLevel::Ok},
      {kObc, 128, AlarmLevel::Warning},  // the word stands for its number
      {kMcuTemp, -1000, AlarmLevel::Critical},
      {kMcuTemp, -20, AlarmLevel::Ok},  // "-": no upper bound of critical, no lower of warning
      {kMcuTemp, 50, AlarmLevel::Ok},
      {ParameterIndex("MCU Volt 3V3"), 165 * 0.02, AlarmLevel::Ok},  // upper bound 3.3
      {kMcuTemp, 51, AlarmLevel::Warning},
      {kMcuTemp, 1000, AlarmLevel::Warning},
      {kRateX, 2001, AlarmLevel::Critical},
      {kRateX, -500, AlarmLevel::Critical},
      {kRateX, 499, AlarmLevel::Ok},
      {ParameterIndex("PA Temp"), 1e9, AlarmLevel::Ok},  // no limits: never raised
  };
  // table.parameters and kParameters share the same index, so the name streamed on failure is that
  // of the parameter checked.
  for (const auto& c : cases) {
    EXPECT_EQ(table.parameters[c.k].LevelOf(c.v), c.level) << kParameters[c.k].name << " " << c.v;
  }
}

TEST(LimitsParseText, BadLinesAreToldAndLeftOutTheRestHolds) {
  const LimitsParse parse = LimitsParseText(
      "warning = 1 .. 2\n"            // 1
      "[Battery Volt]\n"              // 2
      "warning = 3.5 .. x\n"          // 3
      "warning = 3.5 .. 4.25\n"       // 4
      "warning = 3 .. 4\n"            // 5
      "critical = 4.4 .. 3.3\n"       // 6
      "critical = - .. -\n"           // 7
      "after = 0\n"                   // 8
      "after = two\n"                 // 9
      "alarm = 3\n"                   // 10
      "just text\n"                   // 11
      "[Batery Volt]\n"               // 12
      "warning = 1 .. 2\n"            // 13: left out with its section, not told again
      "[OBC ID\n"                     // 14
      "[OBC ID]\n"                    // 15
      "warning = REDUNDANT, SPARE\n"  // 16
      "critical = 128,\n"             // 17
      "[MCU Temp]\n"                  // 18
      "after = 2\n",                  // 19
      "/etc/zavaz3/limits.ini");
  const std::vector<std::string> expected{
      "/etc/zavaz3/limits.ini, line 1: an entry before the first [parameter]",
      "/etc/zavaz3/limits.ini, line 3: \"x\" is no number (a bound is a number, or - for none)",
      "/etc/zavaz3/limits.ini, line 5: warning is given twice for Battery Volt",
      "/etc/zavaz3/limits.ini, line 6: the lower bound is above the upper bound",
      "/etc/zavaz3/limits.ini, line 7: a range needs at least one bound",
      "/etc/zavaz3/limits.ini, line 8: \"0\" is no whole number of records from 1 up",
      "/etc/zavaz3/limits.ini, line 9: \"two\" is no whole number of records from 1 up",
      "/etc/zavaz3/limits.ini, line 10: unknown key \"alarm\" (warning, critical or after)",
      "/etc/zavaz3/limits.ini, line 11: neither [parameter] nor key = value",
      "/etc/zavaz3/limits.ini, line 12: no parameter is named \"Batery Volt\" (the CSV header's "
      "names)",
      "/etc/zavaz3/limits.ini, line 14: a section name ends with ]",
      "/etc/zavaz3/limits.ini, line 16: \"SPARE\" is no number nor a status word of OBC ID "
      "(NOMINAL, REDUNDANT) and no range (\"low .. high\")",
      "/etc/zavaz3/limits.ini, line 17: a value is missing (\"low .. high\", or words or "
      "numbers)",
  };
  std::vector<std::string> told;
  for (const LimitsError& e : parse.errors) told.push_back(e.Message());
  EXPECT_EQ(told, expected);
  const ParameterLimits& battery = parse.table.parameters[kBattery];
  ASSERT_TRUE(battery.warning);
  EXPECT_EQ(battery.warning->low, 3.5);
  EXPECT_EQ(battery.warning->high, 4.25);
  EXPECT_FALSE(battery.critical);
  EXPECT_EQ(battery.after, 1);
  EXPECT_FALSE(parse.table.parameters[kObc].Any());
  EXPECT_EQ(parse.table.parameters[kMcuTemp].after, 2);
}

// An unreadable path gives one error, the path as given followed by "cannot be read", and an empty
// table.
TEST(LimitsLoad, MissingFileIsOneErrorAndAnEmptyTable) {
  testing::TempFolder dir;
  const LimitsParse missing = LimitsLoad(dir.Path() / "none.ini");
  ASSERT_EQ(missing.errors.size(), 1U);
  EXPECT_EQ(missing.errors[0].Message(), dir.File("none.ini") + ": cannot be read");
  EXPECT_TRUE(missing.table.Empty());
  const LimitsParse read = LimitsLoad(dir.Write("l.ini", "[PA Temp]\ncritical = -30 .. 70\n"));
  EXPECT_TRUE(read.errors.empty());
  EXPECT_FALSE(read.table.Empty());
}

TEST(LimitTexts, RangesWordsAndReasons) {
  const LimitsTable table = Parsed(
      "[Battery Volt]\nwarning = 3.5 .. 4.25\ncritical = 3.3 .. 4.4\n"
      "[MCU Temp]\ncritical = - .. 60\n"
      "[OBC ID]\nwarning = REDUNDANT, 7\n");
  const ParameterLimits& battery = table.parameters[kBattery];
  const ParameterLimits& mcu = table.parameters[kMcuTemp];
  const ParameterLimits& obc = table.parameters[kObc];
  // LimitText writes low..high with no spaces and the given decimal separator, so ',' turns 3.3
  // into 3,3. For Ok, Battery Volt shows its warning range, while MCU Temp, which has only a
  // critical range, shows that one with - for its open side.
  EXPECT_EQ(LimitText(battery, kBattery, AlarmLevel::Warning, '.'), "3.5..4.25");
  EXPECT_EQ(LimitText(battery, kBattery, AlarmLevel::Critical, ','), "3,3..4,4");
  EXPECT_EQ(LimitText(battery, kBattery, AlarmLevel::Ok, '.'), "3.5..4.25");
  EXPECT_EQ(LimitText(mcu, kMcuTemp, AlarmLevel::Ok, '.'), "-..60");
  EXPECT_EQ(LimitText(obc, kObc, AlarmLevel::Warning, '.'), "REDUNDANT,7");
  // A reason names the bound passed and the parameter's unit, here the critical 3.3 or the warning
  // 4.25. A value matching a status word gives the word, a listed plain number gives the number,
  // and Ok gives an empty text.
  EXPECT_EQ(AlarmReason(battery, kBattery, 3.2, AlarmLevel::Critical, '.'), "below 3.3 V");
  EXPECT_EQ(AlarmReason(battery, kBattery, 4.3, AlarmLevel::Warning, '.'), "above 4.25 V");
  EXPECT_EQ(AlarmReason(mcu, kMcuTemp, 61, AlarmLevel::Critical, '.'), "above 60 C");
  EXPECT_EQ(AlarmReason(obc, kObc, 128, AlarmLevel::Warning, '.'), "REDUNDANT");
  EXPECT_EQ(AlarmReason(battery, kBattery, 4, AlarmLevel::Ok, '.'), "");
  // Here Angular Rate X has only a warning range, yet 2001 is reported by its word OFF rather than
  // as above 200.
  const LimitsTable rates = Parsed("[Angular Rate X]\nwarning = -200 .. 200\n");
  EXPECT_EQ(AlarmReason(rates.parameters[kRateX], kRateX, 2001, AlarmLevel::Warning, '.'), "OFF");
  // A measurement of a parameter that has status words still names its bound.
  EXPECT_EQ(AlarmReason(rates.parameters[kRateX], kRateX, -201, AlarmLevel::Warning, ','),
            "below -200 \xB0/s");
  EXPECT_EQ(AlarmReason(obc, kObc, 7, AlarmLevel::Warning, '.'), "7");
}

}  // namespace
}  // namespace zavaz3
