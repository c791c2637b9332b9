// SPDX-License-Identifier: GPL-3.0-or-later
#include "share/TelemetryPoll.h"

#include <algorithm>
#include <charconv>

namespace zavaz3 {

std::optional<std::chrono::seconds> PollIntervalParsed(std::string_view text) {
  // "10m" gives unit 60 and count 10, so 600 s; a bare "90" keeps unit 1 and gives 90 s.
  static constexpr std::pair<char, int> kUnits[] = {{'s', 1}, {'m', 60}, {'h', 3600}};
  int unit = 1;
  for (const auto& [suffix, seconds] : kUnits) {
    if (!text.empty() && text.back() == suffix) {
      unit = seconds;
      text.remove_suffix(1);
      break;
    }
  }
  long long count = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
  // Past the longest it is no interval at all, and no product overflows.
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || count < 0 ||
      count > kPollLongest.count() / unit) {
    return std::nullopt;
  }
  return std::chrono::seconds(count * unit);
}

// With no start, the start is now rounded down to the second, minus kPollFirstSpan.
TelemetryPolls::TelemetryPolls(std::chrono::seconds interval, std::optional<SysSeconds> start,
                               std::chrono::system_clock::time_point now, bool held)
    : interval_(interval),
      start_(start.value_or(std::chrono::floor<std::chrono::seconds>(now) - kPollFirstSpan)),
      started_(held) {}

std::optional<SysSeconds> TelemetryPolls::Since() const {
  if (started_) return std::nullopt;
  return start_;
}

TelemetryPolls::Next TelemetryPolls::Ended(const PollEnd& end) {
  Next next{interval_, {}};
  // Compared with false, an empty optional counts as not failed, so the first poll never counts as
  // a recovery.
  const bool failed_before = last_complete_ == false;
  last_complete_ = end.complete;
  if (end.complete) {
    // Once set, started_ stays set, so Since() stays empty from then on.
    started_ = started_ || end.held;
    // The recovery is told only when a failure was told before it.
    if (failed_before && !told_.empty()) next.tell = "SatNOGS DB answers again";
    told_.clear();
    return next;
  }
  // An interval of 600 s and an asked wait of 900 s give 900 s.
  next.wait = std::max<std::chrono::milliseconds>(interval_, end.asked);
  // told_ holds causes rather than messages, so a cause whose message changes, with counts or
  // times, is still told once until a poll completes.
  if (!end.message.empty() && told_.insert(end.cause).second) {
    next.tell = "SatNOGS DB: " + end.message + "; next poll in " +
                std::to_string(next.wait.count() / 1000) + " s";
  }
  return next;
}

}  // namespace zavaz3
