// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zavaz3 {

// What a server's answer to one frame means for that frame.
enum class AnswerVerdict : std::uint8_t {
  Accepted,    // 2xx: the frame leaves the queue
  Retry,       // no answer (network error, timeout), 408, 429, 5xx: the server's "later"
  Rejected,    // 400, 413, 422: the frame itself is wrong; final, never sent again
  Unexpected,  // anything else (a wrong URL's 404 or 405, a proxy's 403, a redirect): says
               // nothing of the frame, so it is tried again like Retry, and the operator is told
};

// status 0: no answer came.
AnswerVerdict AnswerJudged(int status);

inline constexpr std::chrono::milliseconds kFirstRetryPause{5000};
inline constexpr std::chrono::milliseconds kLongestRetryPause{600000};
inline constexpr std::chrono::seconds kLongestRetryAfter{3600};

// The pause before the next attempt after `failures` (1, 2, ...) attempts in a row failed: 5 s
// doubling up to 10 min, shortened by a jitter of up to a fifth (jitter in [0, 1), drawn by the
// caller), so that stations cut off together do not all come back in the same second. A
// Retry-After the server gave is kept instead, 1 s to 1 hour.
std::chrono::milliseconds RetryPause(int failures, double jitter,
                                     std::optional<std::chrono::seconds> retry_after);

// A Retry-After header: a number of seconds, or an HTTP date (IMF-fixdate) that is turned into
// seconds from now. Nothing when it is neither.
std::optional<std::chrono::seconds> RetryAfterParsed(std::string_view value,
                                                     std::chrono::system_clock::time_point now);

}  // namespace zavaz3
