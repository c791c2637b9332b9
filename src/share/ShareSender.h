// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "share/ShareQueue.h"
#include "system/QueueFiles.h"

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

// The time of an event, on both clocks: pauses are measured on the steady one (a clock set at
// boot, on a computer without a real-time clock, must not stretch or cut them), the files and
// the status tell the wall clock's.
struct ShareTime {
  std::chrono::system_clock::time_point wall;
  std::chrono::steady_clock::time_point steady;
};

// Takes frames from the queue one at a time, in order, and decides from each answer: a 2xx lets
// the frame leave; a 400, 413 or 422 (the frame itself is wrong) lets it leave for good into the
// rejected-frames file (a line "<time>\t<status>\t<form body>\t<answer>"), once that line is
// synced; anything else keeps it at the front and pauses (RetryPause). The transport (HTTP) and
// the thread that syncs are the caller's; time comes as an argument.
class ShareSender {
 public:
  // jitter: a number drawn in [0, 1) for each pause.
  ShareSender(ShareQueue& queue, QueueFolder& folder, std::function<double()> jitter);

  // The frame to send now: nothing while one is in flight or its rejection is being synced, the
  // queue is empty, it cannot be read or a pause runs.
  std::optional<std::string> Next(std::chrono::steady_clock::time_point now);
  // When the pause after a failure ends; nothing when none runs.
  std::optional<std::chrono::steady_clock::time_point> PauseEnd() const { return pause_end_; }
  bool InFlight() const { return in_flight_; }

  // The answer to the frame Next gave. Returns the failure to write the queue or the
  // rejected-frames file, when there was one.
  std::optional<std::string> Answered(const ShareAnswer& answer, ShareTime now);

  // The sync due now as a task for another thread: a rejected frame's line, or the queue's (see
  // ShareQueue::SyncTask), with the record of the frames that left when its last sync is old,
  // the queue is empty, a pause started or SentSyncRequest asked. One runs at a time; nothing
  // when none is due. Its outcome goes to SyncEnded, which returns a failure in words.
  std::function<int()> SyncTask(std::chrono::steady_clock::time_point now);
  std::optional<std::string> SyncEnded(int error, ShareTime now);
  // The record of the frames that left goes with the next sync task.
  void SentSyncRequest() { sent_due_ = true; }

  ShareStatus Status() const;

 private:
  enum class Syncing : std::uint8_t { None, Queue, Rejected };
  // Has the frames that left synced when the last sync is old, the queue is empty or a pause
  // starts.
  void Left(std::chrono::steady_clock::time_point now);
  std::optional<std::string> Reject(const ShareAnswer& answer, ShareTime now);
  void Pause(std::chrono::steady_clock::time_point now,
             std::optional<std::chrono::seconds> retry_after);

  ShareQueue& queue_;
  QueueFolder& folder_;
  std::function<double()> jitter_;
  std::unique_ptr<QueueFile> rejected_;
  bool rejected_new_ = false;       // the rejected-frames file was made: its name wants a sync
  bool rejecting_ = false;          // the front frame leaves once its rejected line is synced
  bool rejected_unsynced_ = false;  // and no task has taken that sync yet
  Syncing syncing_ = Syncing::None;
  bool in_flight_ = false;
  int failures_ = 0;  // attempts in a row that came to nothing
  std::optional<std::chrono::steady_clock::time_point> pause_end_;
  std::string last_answer_;
  std::optional<std::chrono::system_clock::time_point> last_shared_;
  bool sent_due_ = false;
  std::chrono::steady_clock::time_point synced_at_;
};

}  // namespace zavaz3
