// SPDX-License-Identifier: GPL-3.0-or-later
#include "share/RetryRule.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace zavaz3 {

namespace {

// The whole text must be a number. Leading spaces, a "+" or a trailing "12a" give false.
bool NumberTaken(std::string_view text, int& number) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  return ec == std::errc{} && end == text.data() + text.size();
}

// "Sun, 06 Nov 1994 08:49:37 GMT"
std::optional<std::chrono::system_clock::time_point> HttpDateParsed(std::string_view text) {
  static constexpr std::array<std::string_view, 12> kMonths{
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The layout is fixed at 29 characters: day at 5..6, month at 8..10, year at 12..15, and the
  // time at 17, 20 and 23. The weekday is not checked.
  if (text.size() != 29 || text.substr(3, 2) != ", " || text.substr(25) != " GMT") {
    return std::nullopt;
  }
  int day = 0, year = 0, hour = 0, minute = 0, second = 0;
  if (!NumberTaken(text.substr(5, 2), day) || !NumberTaken(text.substr(12, 4), year) ||
      !NumberTaken(text.substr(17, 2), hour) || !NumberTaken(text.substr(20, 2), minute) ||
      !NumberTaken(text.substr(23, 2), second)) {
    return std::nullopt;
  }
  const auto month = std::find(kMonths.begin(), kMonths.end(), text.substr(8, 3));
  if (month == kMonths.end()) return std::nullopt;
  const std::chrono::year_month_day date{
      std::chrono::year(year),
      std::chrono::month(static_cast<unsigned>(month - kMonths.begin() + 1)),
      std::chrono::day(static_cast<unsigned>(day))};
  // date.ok() rejects days such as 30 Feb. A second of 60 is allowed.
  if (!date.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  return std::chrono::sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
         std::chrono::seconds(second);
}

}  // namespace

// Status 0 stands for no answer at all and is retried like 408, 429 and 5xx.
AnswerVerdict AnswerJudged(int status) {
  if (status >= 200 && status <= 299) return AnswerVerdict::Accepted;
  if (status == 400 || status == 413 || status == 422) return AnswerVerdict::Rejected;
  if (status == 0 || status == 408 || status == 429 || (status >= 500 && status <= 599)) {
    return AnswerVerdict::Retry;
  }
  return AnswerVerdict::Unexpected;
}

std::chrono::milliseconds RetryPause(int failures, double jitter,
                                     std::optional<std::chrono::seconds> retry_after) {
  // The server's value is kept without jitter and clamped to 1 s..1 h: 0 gives 1 s, and 7200 gives
  // 3600 s.
  if (retry_after) {
    return std::chrono::milliseconds(
        std::clamp(*retry_after, std::chrono::seconds(1), kLongestRetryAfter));
  }
  std::chrono::milliseconds pause = kFirstRetryPause;
  // Failures 1 → 5 s, 2 → 10 s, 3 → 20 s, up to 8 → 640 s, which is capped at 600 s. The loop
  // stops at the cap, so a large count cannot overflow. A failure count of 1 or less gives 5 s.
  for (int k = 1; k < failures && pause < kLongestRetryPause; ++k) pause *= 2;
  pause = std::min(pause, kLongestRetryPause);
  // Jitter 0.5 keeps 0.9 of the pause, so 10 s becomes 9000 ms. Jitter 1 keeps 0.8.
  const double kept = 1.0 - 0.2 * std::clamp(jitter, 0.0, 1.0);
  return std::chrono::milliseconds(
      static_cast<std::int64_t>(static_cast<double>(pause.count()) * kept));
}

std::optional<std::chrono::seconds> RetryAfterParsed(std::string_view value,
                                                     std::chrono::system_clock::time_point now) {
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  int seconds = 0;
  // A plain number is tried first. A negative one gives nothing rather than falling through to the
  // date parse.
  if (!value.empty() && NumberTaken(value, seconds)) {
    if (seconds < 0) return std::nullopt;
    return std::chrono::seconds(seconds);
  }
  const auto date = HttpDateParsed(value);
  if (!date) return std::nullopt;
  // Rounded up, so 1.2 s from now gives 2 s. A date in the past gives 0.
  const auto wait = std::chrono::ceil<std::chrono::seconds>(*date - now);
  return std::max(wait, std::chrono::seconds(0));
}

}  // namespace zavaz3
