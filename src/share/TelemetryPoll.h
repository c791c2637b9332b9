// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "share/TelemetryFetch.h"

namespace zavaz3 {

// How often a receiver asks SatNOGS DB for new frames: never more than once a minute, so that
// stations do not weigh on the DB; ten minutes unless told otherwise.
inline constexpr std::chrono::seconds kPollShortest{60};
inline constexpr std::chrono::seconds kPollLongest{86400};
inline constexpr std::chrono::seconds kPollDefault{600};
// Where a receiver that holds no frame yet starts when no time is given: a day back, so that a
// first start shows the recent frames without downloading the satellite's whole history.
inline constexpr std::chrono::hours kPollFirstSpan{24};

// "90s", "10m", "1h" or a bare number of seconds, up to kPollLongest; nothing when it is none of
// these.
std::optional<std::chrono::seconds> PollIntervalParsed(std::string_view text);

// How one poll ended, as the poller saw it.
struct PollEnd {
  bool complete = false;          // every page came and the export is written
  bool held = false;              // the export holds a frame now
  std::string message;            // set: why the poll failed, to tell
  std::string cause;              // the same in words that do not change from one poll to the next
  std::chrono::seconds asked{0};  // the wait asked by a 429 that ended it
};

// When a receiver polls SatNOGS DB and what it tells of its polls. A poll asks for the frames
// newer than the newest the export holds, and, until one poll is complete while the export
// holds none, for those since the start. A poll that fails is told once for each cause until a
// poll completes, and the next poll comes after the interval, or after the wait a 429 asked for
// when that is longer.
class TelemetryPolls {
 public:
  // start: --since, else nothing to start kPollFirstSpan before `now`; held: the export holds a
  // frame already, and the start is not asked for.
  TelemetryPolls(std::chrono::seconds interval, std::optional<SysSeconds> start,
                 std::chrono::system_clock::time_point now, bool held);

  // The start of the time to ask for besides what is newer than the export: nothing once the
  // export holds what came since the start.
  std::optional<SysSeconds> Since() const;

  struct Next {
    std::chrono::milliseconds wait;  // until the next poll
    std::string tell;                // empty: nothing to tell
  };
  Next Ended(const PollEnd& end);

  // Whether the last poll completed; nothing before the first one ended.
  std::optional<bool> LastComplete() const { return last_complete_; }

 private:
  std::chrono::seconds interval_;
  SysSeconds start_;
  bool started_ = false;  // a poll completed with the export holding what came since start_
  std::set<std::string> told_;
  std::optional<bool> last_complete_;
};

}  // namespace zavaz3
