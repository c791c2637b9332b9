// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace zavaz3 {

struct DateTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// Where the clock operations learn the time; tests pass a fixed one.
class ClockSource {
 public:
  virtual ~ClockSource() = default;
  // The UTC date and time of this moment, milliseconds included, from one reading.
  virtual DateTime UtcNow() = 0;
};

// The system clock, read as UTC: neither the system's time zone nor a change of daylight saving
// time between two calls can shift a timestamp, and no zone database is needed.
class SystemClockSource : public ClockSource {
 public:
  DateTime UtcNow() override;
};

// This moment, to the millisecond, from one clock reading.
std::chrono::system_clock::time_point SystemTimeNow(ClockSource& clock);

// "yyyy-MM-dd HH:mm:ss.fff" in UTC of a moment in the years 1..9999; the milliseconds are cut,
// not rounded.
std::string FrameTimestampText(std::chrono::system_clock::time_point moment);

// "yyyy-MM-dd HH:mm:ss.fff" in UTC; seconds and milliseconds come from one clock reading.
std::string FrameTimestampNow(ClockSource& clock);

// "YYYY-MM-DD hh:mm:ss" for a count of seconds since 1970-01-01 00:00:00 UTC, rounded to the
// nearest second (halves away from zero); empty when it gives no date in the years 1..9999.
std::string UnixTimeText(double seconds);

}  // namespace zavaz3
