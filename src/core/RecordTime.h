// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zavaz3 {

// The shapes of a record's timestamp text that are kept as a number and written back exactly.
enum class TimeShape : std::uint8_t {
  Seconds,    // "YYYY-MM-DD hh:mm:ss"
  Millis,     // "YYYY-MM-DD hh:mm:ss.fff"
  MillisUtc,  // "YYYY-MM-DD hh:mm:ss.fff UTC"
};

struct RecordTime {
  std::int64_t ms = 0;  // milliseconds since 1970-01-01 00:00:00 UTC
  TimeShape shape = TimeShape::Seconds;
};

// The time a text names, when it has one of the shapes above with a real date in the years
// 1..9999 (so that RecordTimeAppend gives the same text back); nothing otherwise.
std::optional<RecordTime> RecordTimeParse(std::string_view text);

// Appends the text of a time in its shape.
void RecordTimeAppend(std::string& text, RecordTime time);

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back. In the header:
// the clock's texts and the record store call them for every frame of a capture.
constexpr std::int64_t DaysFromDate(int year, int month, int day) {
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct CivilDate {
  int year;
  int month;
  int day;
};

constexpr CivilDate DateFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

}  // namespace zavaz3
