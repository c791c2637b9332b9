// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/RecordTime.h"

#include <array>
#include <bit>
#include <cstring>

namespace zavaz3 {

namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

// Eight chars as one number, the first in the lowest byte on any machine.
std::uint64_t EightChars(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

constexpr std::uint64_t kEveryByte = 0x0101010101010101;

// True when every byte of v where the mask is 0xFF is a digit: its high half is 3 and its low half
// at most 9 (adding 6 to it carries nothing into the high half).
constexpr bool AllDigits(std::uint64_t v, std::uint64_t mask) {
  const std::uint64_t low = v & mask & (0x0F * kEveryByte);
  return (v & mask & (0xF0 * kEveryByte)) == (mask & (0x30 * kEveryByte)) &&
         ((low + 0x06 * kEveryByte) & mask & (0xF0 * kEveryByte)) == 0;
}

// Byte i of the result is 10 * digit i + digit i + 1 (the digits as numbers 0..9).
constexpr std::uint64_t DigitPairs(std::uint64_t v) {
  const std::uint64_t digits = v & (0x0F * kEveryByte);
  return digits * 10 + (digits >> 8);
}

constexpr unsigned ByteAt(std::uint64_t v, int i) {
  return static_cast<unsigned>(v >> (8 * i)) & 0xFF;
}

// The digit a char stands for; above 9 when it is none.
constexpr unsigned DigitOf(char c) {
  return static_cast<unsigned char>(c) - unsigned{'0'};
}

// "YYYY-MM-" and "DD hh:mm": where the digits stand (0xFF bytes) and what stands between them.
constexpr std::uint64_t kDateDigits = 0x00FFFF00FFFFFFFF;
constexpr std::uint64_t kDateMarks = 0x2D00002D00000000;  // '-' at 4 and 7
constexpr std::uint64_t kDayTimeDigits = 0xFFFF00FFFF00FFFF;
constexpr std::uint64_t kDayTimeMarks = 0x00003A0000200000;  // ' ' at 2, ':' at 5

// Days before each month's first in a year that is no leap year.
constexpr std::array<unsigned, 12> kDaysBeforeMonth{0,   31,  59,  90,  120, 151,
                                                    181, 212, 243, 273, 304, 334};

constexpr std::int64_t kDaysFromYearOneTo1970 = 719162;
static_assert(DaysFromDate(1, 1, 1) == -kDaysFromYearOneTo1970);

constexpr bool LeapYear(unsigned y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

constexpr unsigned DaysInMonth(unsigned y, unsigned m) {
  constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && LeapYear(y) ? 29 : kDays[m - 1];
}

void AppendDigits(std::string& text, int n, int count) {
  char buffer[4];
  for (int i = count - 1; i >= 0; --i, n /= 10) buffer[i] = static_cast<char>('0' + n % 10);
  text.append(buffer, static_cast<std::size_t>(count));
}

}  // namespace

std::optional<RecordTime> RecordTimeParse(std::string_view text) {
  RecordTime time;
  if (text.size() == 19) {
    time.shape = TimeShape::Seconds;
  } else if (text.size() == 23 && text[19] == '.') {
    time.shape = TimeShape::Millis;
  } else if (text.size() == 27 && text[19] == '.' && text.substr(23) == " UTC") {
    time.shape = TimeShape::MillisUtc;
  } else {
    return std::nullopt;
  }
  // Eight chars at a time: a capture gives every frame a new timestamp text.
  const char* p = text.data();
  const std::uint64_t date = EightChars(p);
  const std::uint64_t day_time = EightChars(p + 8);
  if ((date & ~kDateDigits) != kDateMarks || (day_time & ~kDayTimeDigits) != kDayTimeMarks ||
      !AllDigits(date, kDateDigits) || !AllDigits(day_time, kDayTimeDigits) || p[16] != ':') {
    return std::nullopt;
  }
  const unsigned tens_of_seconds = DigitOf(p[17]);
  const unsigned seconds = DigitOf(p[18]);
  if (tens_of_seconds > 5 || seconds > 9) return std::nullopt;
  unsigned milli = 0;
  if (time.shape != TimeShape::Seconds) {
    const unsigned d[] = {DigitOf(p[20]), DigitOf(p[21]), DigitOf(p[22])};
    if (d[0] > 9 || d[1] > 9 || d[2] > 9) return std::nullopt;
    milli = (d[0] * 10 + d[1]) * 10 + d[2];
  }
  const std::uint64_t date_pairs = DigitPairs(date);
  const std::uint64_t day_time_pairs = DigitPairs(day_time);
  const unsigned year = ByteAt(date_pairs, 0) * 100 + ByteAt(date_pairs, 2);
  const unsigned month = ByteAt(date_pairs, 5);
  const unsigned day = ByteAt(day_time_pairs, 0);
  const unsigned hour = ByteAt(day_time_pairs, 3);
  const unsigned minute = ByteAt(day_time_pairs, 6);
  if (year < 1 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 ||
      day > DaysInMonth(year, month)) {
    return std::nullopt;
  }
  // Unsigned from the year 1 on, so every division is by a constant and needs no sign fix.
  const unsigned before = year - 1;
  const unsigned days = before * 365 + before / 4 - before / 100 + before / 400 +
                        kDaysBeforeMonth[month - 1] + (month > 2 && LeapYear(year) ? 1 : 0) + day -
                        1;
  const unsigned second_of_day = (hour * 60 + minute) * 60 + tens_of_seconds * 10 + seconds;
  time.ms = (static_cast<std::int64_t>(days) - kDaysFromYearOneTo1970) * kMsPerDay +
            static_cast<std::int64_t>(second_of_day) * 1000 + milli;
  return time;
}

void RecordTimeAppend(std::string& text, RecordTime time) {
  const std::int64_t days = (time.ms >= 0 ? time.ms : time.ms - (kMsPerDay - 1)) / kMsPerDay;
  const auto in_day = static_cast<int>(time.ms - days * kMsPerDay);
  const CivilDate date = DateFromDays(days);
  AppendDigits(text, date.year, 4);
  text.push_back('-');
  AppendDigits(text, date.month, 2);
  text.push_back('-');
  AppendDigits(text, date.day, 2);
  text.push_back(' ');
  AppendDigits(text, in_day / 3'600'000, 2);
  text.push_back(':');
  AppendDigits(text, in_day / 60'000 % 60, 2);
  text.push_back(':');
  AppendDigits(text, in_day / 1000 % 60, 2);
  if (time.shape == TimeShape::Seconds) return;
  text.push_back('.');
  AppendDigits(text, in_day % 1000, 3);
  if (time.shape == TimeShape::MillisUtc) text.append(" UTC");
}

}  // namespace zavaz3
