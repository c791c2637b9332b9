// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Clock.h"

#include <chrono>
#include <cmath>

#include "core/RecordTime.h"

namespace zavaz3 {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Splits the count into whole days and the second of that day, so the date and the clock time are
// worked out apart.
DateTime FromEpochSeconds(std::int64_t s) {
  std::int64_t days = s / kSecondsPerDay;
  std::int64_t rest = s % kSecondsPerDay;
  // Division truncates toward zero, so a moment before day 0 leaves a negative remainder; moving
  // one day back keeps rest in 0..86399 (s = -1 gives days -1, rest 86399, 23:59:59).
  if (rest < 0) {
    rest += kSecondsPerDay;
    --days;
  }
  DateTime t;
  const CivilDate date = DateFromDays(days);
  t.year = date.year;
  t.month = date.month;
  t.day = date.day;
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

// The inverse of FromEpochSeconds for a date in the range DaysFromDate accepts; milliseconds are
// not counted here.
std::int64_t ToEpochSeconds(const DateTime& t) {
  return DaysFromDate(t.year, t.month, t.day) * kSecondsPerDay + t.hour * 3600 + t.minute * 60 +
         t.second;
}

// Writes n as `width` decimal digits, the last at `end`.
void Digits(char* end, int n, int width) {
  // Fills right to left and stops after width digits, so a wider n keeps only its last digits.
  for (; width > 0; --width, n /= 10) *--end = static_cast<char>('0' + n % 10);
}

// "YYYY-MM-DD hh:mm:ss" for the years 1..9999, with ".fff" where asked. Written digit by digit:
// a capture has a timestamp frame before every telemetry frame, and a formatted print of each
// took half the time of reading a large capture.
std::string DateTimeText(const DateTime& t, bool with_milliseconds = false) {
  // The template already holds every separator, so only the digit positions are overwritten; each
  // pointer passed below is one past that field's last digit.
  std::string text = with_milliseconds ? "0000-00-00 00:00:00.000" : "0000-00-00 00:00:00";
  char* const p = text.data();
  Digits(p + 4, t.year, 4);
  Digits(p + 7, t.month, 2);
  Digits(p + 10, t.day, 2);
  Digits(p + 13, t.hour, 2);
  Digits(p + 16, t.minute, 2);
  Digits(p + 19, t.second, 2);
  if (with_milliseconds) Digits(p + 23, t.millisecond % 1000, 3);
  return text;
}

}  // namespace

// Takes seconds and milliseconds from the same UtcNow reading, so the two cannot come from
// different seconds.
std::chrono::system_clock::time_point SystemTimeNow(ClockSource& clock) {
  const DateTime utc = clock.UtcNow();
  return std::chrono::system_clock::time_point(std::chrono::seconds(ToEpochSeconds(utc)) +
                                               std::chrono::milliseconds(utc.millisecond));
}

std::string FrameTimestampText(std::chrono::system_clock::time_point moment) {
  // floor cuts toward the past, so 1.9999 ms becomes 1 ms and nothing is rounded up.
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(moment.time_since_epoch()).count();
  // Floors negative counts as well: ms = -1 gives seconds -1, so the millisecond below comes to
  // 999, not -1.
  const std::int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  DateTime t = FromEpochSeconds(seconds);
  t.millisecond = static_cast<int>(ms - seconds * 1000);
  return DateTimeText(t, true);
}

std::string FrameTimestampNow(ClockSource& clock) {
  return FrameTimestampText(SystemTimeNow(clock));
}

std::string UnixTimeText(double seconds) {
  // 0001-01-01 00:00:00 .. 9999-12-31 23:59:59
  constexpr double kFirst = -62135596800.0;
  constexpr double kLast = 253402300799.0;
  // NaN and infinities give the empty text before any rounding.
  if (!std::isfinite(seconds)) return {};
  const double whole = std::round(seconds);
  // The range check comes before the cast to int64, which keeps a huge double from reaching a
  // conversion it cannot fit.
  if (whole < kFirst || whole > kLast) return {};
  return DateTimeText(FromEpochSeconds(static_cast<std::int64_t>(whole)));
}

DateTime SystemClockSource::UtcNow() {
  const auto since_epoch = std::chrono::floor<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  // Flooring both ways makes their difference 0..999 ms, also for moments before 1970.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  DateTime t = FromEpochSeconds(seconds.count());
  t.millisecond = static_cast<int>((since_epoch - seconds).count());
  return t;
}

}  // namespace zavaz3
