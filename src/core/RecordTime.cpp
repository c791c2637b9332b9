// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/RecordTime.h"

namespace zavaz3 {

namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

// The number of `count` decimal digits from `at`, or -1 when one of them is no digit.
int Digits(std::string_view text, std::size_t at, std::size_t count) {
  int n = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    const unsigned d = static_cast<unsigned char>(text[i]) - static_cast<unsigned>('0');
    if (d > 9) return -1;
    n = n * 10 + static_cast<int>(d);
  }
  return n;
}

bool LeapYear(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && LeapYear(y) ? 29 : kDays[m - 1];
}

void AppendDigits(std::string& text, int n, int count) {
  char buffer[4];
  for (int i = count - 1; i >= 0; --i, n /= 10) buffer[i] = static_cast<char>('0' + n % 10);
  text.append(buffer, static_cast<std::size_t>(count));
}

}  // namespace

std::int64_t DaysFromDate(int year, int month, int day) {
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate DateFromDays(std::int64_t days) {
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
  if (text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  const int year = Digits(text, 0, 4);
  const int month = Digits(text, 5, 2);
  const int day = Digits(text, 8, 2);
  const int hour = Digits(text, 11, 2);
  const int minute = Digits(text, 14, 2);
  const int second = Digits(text, 17, 2);
  const int milli = time.shape == TimeShape::Seconds ? 0 : Digits(text, 20, 3);
  if (year < 1 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59 || milli < 0 || day > DaysInMonth(year, month)) {
    return std::nullopt;
  }
  time.ms = DaysFromDate(year, month, day) * kMsPerDay +
            ((hour * 60 + minute) * 60 + second) * std::int64_t{1000} + milli;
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
