// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/QueueFiles.h"
#include "share/ShareQueue.h"

namespace zavaz3 {

inline constexpr std::string_view kRejectedName = "sids-rejected.txt";
// How often the record of the frames that left is synced while frames go out: after a power
// cut, those of the last moments are sent again.
inline constexpr std::chrono::milliseconds kSentSyncEvery{250};

// What the server made of one frame.
struct ShareAnswer {
  int status = 0;           // the HTTP status; 0: none came
  std::string failure;      // why none came (refused, timed out, ...)
  std::string retry_after;  // the Retry-After header, when there was one
  std::string body;         // what the server said
};

// What the front end shows of the sharing.
struct ShareStatus {
  std::int64_t depth = 0;   // frames queued
  std::string last_answer;  // "201", "no answer: ...", empty before the first
  std::optional<std::chrono::system_clock::time_point> last_shared;
  friend bool operator==(const ShareStatus&, const ShareStatus&) = default;
};

// Takes frames from the queue one at a time, in order, and decides from each answer: a 2xx lets
// the frame leave; a 4xx other than 429 lets it leave for good into the rejected-frames file
// (a line "<time>\t<status>\t<form body>\t<answer>"); anything else keeps it at the front and
// pauses (RetryPause). The transport (HTTP) is the caller's; time comes as an argument.
class ShareSender {
 public:
  // jitter: a number drawn in [0, 1) for each pause.
  ShareSender(ShareQueue& queue, QueueFolder& folder, std::function<double()> jitter);

  // The frame to send now: nothing while one is in flight, the queue is empty, it cannot be
  // read or a pause runs.
  std::optional<std::string> Next(std::chrono::system_clock::time_point now);
  // When the pause after a failure ends; nothing when none runs.
  std::optional<std::chrono::system_clock::time_point> PauseEnd() const { return pause_end_; }
  bool InFlight() const { return in_flight_; }

  // The answer to the frame Next gave. Returns the failure to write the queue or the
  // rejected-frames file, when there was one.
  std::optional<std::string> Answered(const ShareAnswer& answer,
                                      std::chrono::system_clock::time_point now);

  ShareStatus Status() const;

 private:
  // Syncs the frames that left when the last sync is old, the queue is empty or a pause starts.
  std::optional<std::string> Left(std::chrono::system_clock::time_point now);
  std::optional<std::string> Reject(const ShareAnswer& answer,
                                    std::chrono::system_clock::time_point now);

  ShareQueue& queue_;
  QueueFolder& folder_;
  std::function<double()> jitter_;
  std::unique_ptr<QueueFile> rejected_;
  bool in_flight_ = false;
  int failures_ = 0;  // attempts in a row that came to nothing
  std::optional<std::chrono::system_clock::time_point> pause_end_;
  std::string last_answer_;
  std::optional<std::chrono::system_clock::time_point> last_shared_;
  std::chrono::system_clock::time_point synced_at_;
};

}  // namespace zavaz3
