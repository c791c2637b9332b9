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

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
std::int64_t DaysFromDate(int year, int month, int day);
struct CivilDate {
  int year;
  int month;
  int day;
};
CivilDate DateFromDays(std::int64_t days);

}  // namespace zavaz3
