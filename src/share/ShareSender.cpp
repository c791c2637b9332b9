// SPDX-License-Identifier: GPL-3.0-or-later
#include "share/ShareSender.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "share/RetryRule.h"
#include "share/SidsForm.h"

namespace zavaz3 {

namespace {

// Passed to AnswerOneLine as its limit, so a long error page from the server adds at most this
// many bytes of answer to a rejected line.
constexpr std::size_t kAnswerKept = 1000;  // bytes of a rejecting answer kept in the file

}  // namespace

// The text is cut first and then cleaned, so the limit counts input bytes. The cut can split a
// multi-byte character. Tab and newline are control bytes too, so "a\tb\n" becomes "a b ", which
// keeps each rejected entry on one tab-separated line.
std::string AnswerOneLine(std::string_view text, std::size_t most) {
  std::string line(text.substr(0, most));
  for (char& c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = ' ';
  }
  return line;
}

// The verdict rests on the status alone; the body and Retry-After play no part in it.
AnswerVerdict SidsAnswerJudged(const ShareAnswer& answer) {
  return AnswerJudged(answer.status);
}

// Each SiDS entry counts as 1 and is appended with no separator, so with batch_most at 1 a request
// carries exactly one frame.
std::size_t SidsBodyAppend(std::string& body, std::string_view entry) {
  body.append(entry);
  return 1;
}

// Fields are separated by tabs, one line per rejection. A SiDS form body holds no tab or newline,
// because FormEncoded escapes them, and the answer passes through AnswerOneLine.
void SidsRejectedAppend(std::string& out, std::chrono::system_clock::time_point time,
                        const ShareAnswer& answer, std::string_view body) {
  out.append(SidsTimestampText(time)).append("\t").append(std::to_string(answer.status));
  out.append("\t").append(body).append("\t").append(AnswerOneLine(answer.body, kAnswerKept));
  out.append("\n");
}

ShareSender::ShareSender(ShareQueue& queue, QueueFolder& folder, std::function<double()> jitter,
                         const SendRules& rules)
    : queue_(queue), folder_(folder), jitter_(std::move(jitter)), rules_(rules) {}

// Nothing goes out while a request or a rejection sync is pending, or once the queue has failed.
// When no entry is ready, waiting_since_ is cleared, so the hold for a fuller batch starts when
// entries are next seen. For example, with batch_most 5000, a batch_wait of 1 s and 200 entries
// ready at t = 0, nothing goes out until t = 1 s, unless 5000 become ready first.
std::optional<std::string> ShareSender::Next(std::chrono::steady_clock::time_point now) {
  if (in_flight_ || rejecting_ || queue_.Failure()) return std::nullopt;
  if (pause_end_ && now < *pause_end_) return std::nullopt;
  pause_end_.reset();
  const std::int64_t ready = queue_.Ready();
  if (ready <= 0) {
    waiting_since_.reset();
    return std::nullopt;
  }
  const std::size_t most = std::max<std::size_t>(rules_.batch_most, 1);
  if (rules_.batch_wait.count() > 0 && static_cast<std::uint64_t>(ready) < most) {
    if (!waiting_since_) waiting_since_ = now;
    if (now - *waiting_since_ < rules_.batch_wait) return std::nullopt;
  }
  body_.clear();
  std::size_t taken = 0;
  // An entry that would push the count past `most` is taken out of the body again and waits for
  // the next batch. The first entry is always kept, so a single entry that counts for more than
  // `most` still goes alone. For example, with most 5000 and taken at 4990, an entry counting 20
  // is refused.
  const std::int64_t count = queue_.FrontBatch([&](std::string_view entry) {
    if (taken >= most) return false;
    const std::size_t size = body_.size();
    const std::size_t counts = rules_.body_append(body_, entry);
    if (taken > 0 && taken + counts > most) {  // it waits for the next batch
      body_.resize(size);
      return false;
    }
    taken += counts;
    return true;
  });
  // No entry was taken, so in_flight_ stays false and a later call may try again.
  if (count == 0) return std::nullopt;
  // When the batch takes only part of what was ready, the remainder keeps the old waiting_since_
  // and goes without a new hold.
  took_all_ = count >= ready;
  in_flight_ = true;
  return body_;
}

// A running pause wins over the batch hold. The hold's end counts only while no request is in
// flight.
std::optional<std::chrono::steady_clock::time_point> ShareSender::Due() const {
  if (pause_end_) return pause_end_;
  if (waiting_since_ && !in_flight_) return *waiting_since_ + rules_.batch_wait;
  return std::nullopt;
}

// fault_new_ is cleared on every answer. An Unexpected answer compares its status, and its body
// when fault_by_body is set, with the last one told. fault_told_ is reset only by an Accepted
// answer, so Rejected and Retry answers do not re-arm the fault. A PopBatch failure returns before
// Left runs.
std::optional<std::string> ShareSender::Answered(const ShareAnswer& answer, ShareTime now) {
  in_flight_ = false;
  last_answer_ = answer.status > 0 ? std::to_string(answer.status) : "no answer: " + answer.failure;
  const AnswerVerdict verdict = rules_.judged(answer);
  fault_new_ = false;
  if (verdict == AnswerVerdict::Unexpected) {
    std::pair<int, std::string> fault{answer.status, rules_.fault_by_body ? answer.body : ""};
    fault_new_ = fault != fault_told_;
    fault_told_ = std::move(fault);
  }
  switch (verdict) {
    case AnswerVerdict::Accepted:
      fault_told_.reset();
      failures_ = 0;
      last_shared_ = now.wall;
      if (took_all_) waiting_since_.reset();  // what comes next waits from when it is seen
      if (auto failure = queue_.PopBatch()) return failure;
      Left(now.steady);
      return std::nullopt;
    case AnswerVerdict::Rejected:
      failures_ = 0;
      return Reject(answer, now);
    case AnswerVerdict::Retry:
    case AnswerVerdict::Unexpected:
      break;
  }
  ++failures_;
  std::optional<std::chrono::seconds> retry_after;
  if (!answer.retry_after.empty()) retry_after = RetryAfterParsed(answer.retry_after, now.wall);
  Pause(now.steady, retry_after);
  return std::nullopt;
}

// The pause grows with failures_, the attempts in a row, and may take Retry-After into account. It
// also asks the next queue task to sync the record of what left, so the record reaches the disk
// while sending is idle.
void ShareSender::Pause(std::chrono::steady_clock::time_point now,
                        std::optional<std::chrono::seconds> retry_after) {
  pause_end_ = now + RetryPause(failures_, jitter_(), retry_after);
  sent_due_ = true;
}

// For example, with the last sent-record sync at t = 0, an entry leaving at 100 ms is not due yet,
// while one leaving at 300 ms is due because 250 ms have passed. An empty queue makes the sync due
// at once.
void ShareSender::Left(std::chrono::steady_clock::time_point now) {
  if (queue_.Depth() == 0 || now - synced_at_ >= kSentSyncEvery) sent_due_ = true;
}

// The file is opened on first use. An empty size at that point marks it as newly made, so its
// folder entry gets a sync too. The line keeps body_, the request just answered. When the append
// fails, the handle is dropped so the next rejection opens the file again.
std::optional<std::string> ShareSender::Reject(const ShareAnswer& answer, ShareTime now) {
  const std::string name(rules_.rejected_name);
  int error = 0;
  if (!rejected_) {
    rejected_ = folder_.Open(name, false, error);
    rejected_new_ = rejected_ && rejected_->Size() == 0;
  }
  std::string line;
  rules_.rejected_append(line, now.wall, answer, body_);
  // Kept before it leaves the queue (the entries leave once the text is synced): a crash in
  // between writes it twice, never not at all.
  if (rejected_) error = rejected_->Append(line);
  if (error != 0) {
    rejected_.reset();
    // The frame stays queued and is tried again after a pause.
    ++failures_;
    Pause(now.steady, std::nullopt);
    return "cannot write " + folder_.PathOf(name) + ": " + std::generic_category().message(error);
  }
  rejecting_ = rejected_unsynced_ = true;
  return std::nullopt;
}

// A pending rejected line is synced before any queue task. A new file's task also syncs the folder
// after the file and returns the first error. sent_due_ is cleared, and synced_at_ stamped, only
// when the queue actually hands out a task; otherwise the request stays due.
std::function<int()> ShareSender::SyncTask(std::chrono::steady_clock::time_point now) {
  if (syncing_ != Syncing::None) return {};
  if (rejected_unsynced_) {
    rejected_unsynced_ = false;
    syncing_ = Syncing::Rejected;
    if (!std::exchange(rejected_new_, false)) return rejected_->SyncTask();
    return [file = rejected_->SyncTask(), &folder = folder_] {
      const int error = file();
      return error != 0 ? error : folder.Sync();
    };
  }
  std::function<int()> task = queue_.SyncTask(sent_due_);
  if (!task) return {};
  if (std::exchange(sent_due_, false)) synced_at_ = now;
  syncing_ = Syncing::Queue;
  return task;
}

// syncing_ is reset before dispatch, so a new task may start. rejecting_ is cleared whether or not
// the sync succeeded. On failure the entries stay queued and are sent again after the pause, so
// their line may appear twice in the rejected file. On success they leave just as after an
// acceptance.
std::optional<std::string> ShareSender::SyncEnded(int error, ShareTime now) {
  switch (std::exchange(syncing_, Syncing::None)) {
    case Syncing::None:
      return std::nullopt;
    case Syncing::Queue:
      return queue_.SyncEnded(error);
    case Syncing::Rejected:
      break;
  }
  rejecting_ = false;
  if (error != 0) {
    rejected_.reset();
    ++failures_;
    Pause(now.steady, std::nullopt);
    return "cannot write " + folder_.PathOf(std::string(rules_.rejected_name)) + ": " +
           std::generic_category().message(error);
  }
  if (took_all_) waiting_since_.reset();
  if (auto failure = queue_.PopBatch()) return failure;
  Left(now.steady);
  return std::nullopt;
}

ShareStatus ShareSender::Status() const {
  return {queue_.Depth(), last_answer_, last_shared_};
}

}  // namespace zavaz3
