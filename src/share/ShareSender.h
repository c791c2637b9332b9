// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "share/RetryRule.h"
#include "share/ShareQueue.h"
#include "system/QueueFiles.h"

namespace zavaz3 {

// How often the record of the frames that left is synced while frames go out: after a power
// cut, those of the last moments are sent again.
inline constexpr std::chrono::milliseconds kSentSyncEvery{250};

// What the server made of one request (a frame, a batch of points).
struct ShareAnswer {
  int status = 0;           // the HTTP status; 0: none came
  std::string failure;      // why none came (refused, timed out, ...)
  std::string retry_after;  // the Retry-After header, when there was one
  std::string body;         // what the server said
};

// What the front end shows of the sharing.
struct ShareStatus {
  std::int64_t depth = 0;   // entries queued (frames, records)
  std::string last_answer;  // "201", "no answer: ...", empty before the first
  std::optional<std::chrono::system_clock::time_point> last_shared;
  friend bool operator==(const ShareStatus&, const ShareStatus&) = default;
};

// How a sender takes entries from its queue and what the answers mean.
struct SendRules {
  // The file of the entries refused for good, beside the queue.
  std::string_view rejected_name;
  // What an answer means for the entries it answers.
  AnswerVerdict (*judged)(const ShareAnswer& answer);
  // Appends an entry to the body of a request; returns what it counts for batch_most.
  std::size_t (*body_append)(std::string& body, std::string_view entry);
  // Appends what the rejected file keeps of a body the server refused.
  void (*rejected_append)(std::string& out, std::chrono::system_clock::time_point time,
                          const ShareAnswer& answer, std::string_view body);
  // The most that one request carries, as body_append counts it (one entry at least).
  std::size_t batch_most = 1;
  // How long what waits is held for a fuller request, from when the sender first saw it (zero:
  // it goes at once).
  std::chrono::milliseconds batch_wait{0};
  // Whether an Unexpected answer with another body is another answer to tell (FaultNew), or
  // only one with another status.
  bool fault_by_body = false;
};

// The frames shared with the SiDS server: one frame per request, its form body as it is; a
// rejected frame is a line "<time>\t<status>\t<form body>\t<answer>".
AnswerVerdict SidsAnswerJudged(const ShareAnswer& answer);
std::size_t SidsBodyAppend(std::string& body, std::string_view entry);
void SidsRejectedAppend(std::string& out, std::chrono::system_clock::time_point time,
                        const ShareAnswer& answer, std::string_view body);
inline constexpr SendRules kSidsSendRules{"sids-rejected.txt", SidsAnswerJudged, SidsBodyAppend,
                                          SidsRejectedAppend};
inline constexpr std::string_view kRejectedName = kSidsSendRules.rejected_name;

// An answer's text on one line, at most `most` bytes of it: control bytes become spaces.
std::string AnswerOneLine(std::string_view text, std::size_t most);

// The time of an event, on both clocks: pauses are measured on the steady one (a clock set at
// boot, on a computer without a real-time clock, must not stretch or cut them), the files and
// the status tell the wall clock's.
struct ShareTime {
  std::chrono::system_clock::time_point wall;
  std::chrono::steady_clock::time_point steady;
};

// Takes entries from the queue in order, a request's worth at a time (SendRules: one SiDS frame,
// or up to 5,000 lines for InfluxDB once the oldest has waited a second), and decides from each
// answer: Accepted lets them leave; Rejected (the entries themselves are wrong) lets them leave
// for good into the rejected file, once what it keeps of them is synced; anything else keeps
// them at the front and pauses (RetryPause). The transport (HTTP) and the thread that syncs are
// the caller's; time comes as an argument.
class ShareSender {
 public:
  // jitter: a number drawn in [0, 1) for each pause.
  ShareSender(ShareQueue& queue, QueueFolder& folder, std::function<double()> jitter,
              const SendRules& rules = kSidsSendRules);

  // The body to send now: nothing while one is in flight or its rejection is being synced, the
  // queue is empty, it cannot be read, a pause runs or what waits is held for a fuller batch.
  std::optional<std::string> Next(std::chrono::steady_clock::time_point now);
  // When the pause after a failure ends; nothing when none runs.
  std::optional<std::chrono::steady_clock::time_point> PauseEnd() const { return pause_end_; }
  // When Next will have something to send without a new event (an answer, a sync's end): the
  // pause's end, or that of the hold for a fuller batch; nothing when neither runs.
  std::optional<std::chrono::steady_clock::time_point> Due() const;
  bool InFlight() const { return in_flight_; }

  // The answer to the frame Next gave. Returns the failure to write the queue or the
  // rejected-frames file, when there was one.
  std::optional<std::string> Answered(const ShareAnswer& answer, ShareTime now);
  // Whether the last answer was Unexpected (the setup's fault: a wrong URL, a proxy, a missing
  // database) and is to be told: the first such answer since a success, or another than the
  // last told. Not at every attempt.
  bool FaultNew() const { return fault_new_; }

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
  const SendRules& rules_;
  std::string body_;  // of the request in flight, or the last
  // Since when what is ready waits for a fuller batch; whether the batch in flight took it all.
  std::optional<std::chrono::steady_clock::time_point> waiting_since_;
  bool took_all_ = false;
  std::optional<std::pair<int, std::string>> fault_told_;  // since the last success
  bool fault_new_ = false;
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
