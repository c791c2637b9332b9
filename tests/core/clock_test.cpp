// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <optional>

#include "support/FixedClock.h"

namespace zavaz3 {
namespace {

TEST(Clock, FrameTimestampLayout) {
  // FixedClock supplies a fixed UTC breakdown, so the exact text can be compared.
  testing::FixedClock clock;
  clock.utc = {2022, 8, 21, 22, 0, 0, 500};
  const std::string text = FrameTimestampNow(clock);
  EXPECT_EQ(text, "2022-08-21 22:00:00.500");
  // The layout is always 23 characters, with the three millisecond digits after the dot at index
  // 19, padded with zeros (7 gives ".007").
  ASSERT_EQ(text.size(), 23u);
  EXPECT_EQ(text[19], '.');
  clock.utc.millisecond = 7;
  EXPECT_EQ(FrameTimestampNow(clock).substr(19), ".007");
  // Characters 12..19 are the time of day the chart labels its rows with.
  EXPECT_EQ(FrameTimestampNow(clock).substr(11, 8), "22:00:00");
}

// Milliseconds are cut towards the past, also before 1970.
TEST(Clock, FrameTimestampTextOfAMoment) {
  using std::chrono::milliseconds;
  using std::chrono::system_clock;
  // Moments are counted from the Unix epoch. -1 ms is the last millisecond before it, and -1 µs
  // also floors to .999 rather than truncating towards zero to .000.
  const std::pair<system_clock::time_point, const char*> cases[] = {
      {system_clock::time_point(milliseconds(1661169600250)), "2022-08-22 12:00:00.250"},
      {system_clock::time_point(milliseconds(-1)), "1969-12-31 23:59:59.999"},
      {system_clock::time_point(milliseconds(-1000)), "1969-12-31 23:59:59.000"},
      {system_clock::time_point(std::chrono::microseconds(-1)), "1969-12-31 23:59:59.999"},
  };
  for (const auto& [moment, text] : cases) EXPECT_EQ(FrameTimestampText(moment), text) << text;
}

TEST(Clock, SystemClockGivesAWellFormedTimestamp) {
  SystemClockSource clock;
  // A live clock cannot match a fixed text, so only the length and the separators at fixed indexes
  // are checked.
  const std::string text = FrameTimestampNow(clock);
  ASSERT_EQ(text.size(), 23u);
  EXPECT_EQ(text[4], '-');
  EXPECT_EQ(text[10], ' ');
  EXPECT_EQ(text[13], ':');
  EXPECT_EQ(text[19], '.');
}

// "yyyy-MM-dd HH:mm:ss.fff" of a moment, by the standard library's calendar.
std::string UtcText(std::chrono::system_clock::time_point moment) {
  using namespace std::chrono;
  // floor, not duration_cast, so moments before the epoch round towards the past, as
  // FrameTimestampText is expected to do.
  const auto ms = floor<milliseconds>(moment);
  const auto day = floor<days>(ms);
  const year_month_day date(day);
  // What remains after the day's start is the time of day, split into hours, minutes, seconds and
  // milliseconds.
  const hh_mm_ss time(ms - day);
  char s[32];
  std::snprintf(s, sizeof s, "%04d-%02u-%02u %02d:%02d:%02d.%03d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()),
                static_cast<int>(time.subseconds().count()));
  return s;
}

// The system's own zone, far from UTC and with daylight saving, changes nothing.
TEST(Clock, SystemClockIsUtcWhateverTheSystemsZone) {
  const char* const old_zone = ::getenv("TZ");
  // The old TZ is saved, to be restored at the end, since setenv changes it for the whole process.
  const std::optional<std::string> restored =
      old_zone ? std::optional<std::string>(old_zone) : std::nullopt;
  ::setenv("TZ", "America/St_Johns", 1);
  ::tzset();
  SystemClockSource clock;
  // Texts of this fixed layout sort in time order, so a text between two UTC readings shows that
  // UTC was used; a local time would fall outside.
  const std::string before = UtcText(std::chrono::system_clock::now());
  const std::string text = FrameTimestampNow(clock);
  const std::string after = UtcText(std::chrono::system_clock::now());
  EXPECT_LE(before, text);
  EXPECT_LE(text, after);
  if (restored) {
    ::setenv("TZ", restored->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST(Clock, UnixTimeText) {
  // Seconds round to the nearest whole second: 86399.6 reaches the next midnight and 0.5 gives
  // 00:00:01. Anything outside years 1 to 9999, a huge value or NaN gives an empty text.
  const std::pair<double, const char*> cases[] = {
      {0, "1970-01-01 00:00:00"},
      {86399.6, "1970-01-02 00:00:00"},
      {-1, "1969-12-31 23:59:59"},
      {0.5, "1970-01-01 00:00:01"},
      {1661169600, "2022-08-22 12:00:00"},
      {951782400, "2000-02-29 00:00:00"},
      {253402300799.0, "9999-12-31 23:59:59"},
      {253402300800.0, ""},
      {-62135596800.0, "0001-01-01 00:00:00"},
      {-62135596801.0, ""},
      {1.8446744073709552e16, ""},
      {std::numeric_limits<double>::quiet_NaN(), ""},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(UnixTimeText(seconds), text) << seconds;
}

}  // namespace
}  // namespace zavaz3
