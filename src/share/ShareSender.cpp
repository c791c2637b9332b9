// SPDX-License-Identifier: GPL-3.0-or-later
#include "share/ShareSender.h"

#include <system_error>
#include <utility>

#include "share/RetryRule.h"
#include "share/SidsForm.h"

namespace zavaz3 {

namespace {

constexpr std::size_t kAnswerKept = 1000;  // bytes of a rejecting answer kept in the file

// One line: control bytes become spaces.
std::string OneLine(std::string_view text) {
  std::string line(text.substr(0, kAnswerKept));
  for (char& c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = ' ';
  }
  return line;
}

}  // namespace

ShareSender::ShareSender(ShareQueue& queue, QueueFolder& folder, std::function<double()> jitter)
    : queue_(queue), folder_(folder), jitter_(std::move(jitter)) {}

std::optional<std::string> ShareSender::Next(std::chrono::steady_clock::time_point now) {
  if (in_flight_ || rejecting_ || queue_.Failure()) return std::nullopt;
  if (pause_end_ && now < *pause_end_) return std::nullopt;
  pause_end_.reset();
  std::optional<std::string> body = queue_.Front();
  in_flight_ = body.has_value();
  return body;
}

std::optional<std::string> ShareSender::Answered(const ShareAnswer& answer, ShareTime now) {
  in_flight_ = false;
  last_answer_ = answer.status > 0 ? std::to_string(answer.status) : "no answer: " + answer.failure;
  switch (AnswerJudged(answer.status)) {
    case AnswerVerdict::Accepted:
      failures_ = 0;
      last_shared_ = now.wall;
      if (auto failure = queue_.Pop()) return failure;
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

void ShareSender::Pause(std::chrono::steady_clock::time_point now,
                        std::optional<std::chrono::seconds> retry_after) {
  pause_end_ = now + RetryPause(failures_, jitter_(), retry_after);
  sent_due_ = true;
}

void ShareSender::Left(std::chrono::steady_clock::time_point now) {
  if (queue_.Depth() == 0 || now - synced_at_ >= kSentSyncEvery) sent_due_ = true;
}

std::optional<std::string> ShareSender::Reject(const ShareAnswer& answer, ShareTime now) {
  const std::optional<std::string> body = queue_.Front();
  if (!body) return queue_.Failure();
  const std::string name(kRejectedName);
  int error = 0;
  if (!rejected_) {
    rejected_ = folder_.Open(name, false, error);
    rejected_new_ = rejected_ && rejected_->Size() == 0;
  }
  std::string line = SidsTimestampText(now.wall);
  line.append("\t").append(std::to_string(answer.status)).append("\t").append(*body);
  line.append("\t").append(OneLine(answer.body)).append("\n");
  // Kept before it leaves the queue (the frame leaves once the line is synced): a crash in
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
    return "cannot write " + folder_.PathOf(std::string(kRejectedName)) + ": " +
           std::generic_category().message(error);
  }
  if (auto failure = queue_.Pop()) return failure;
  Left(now.steady);
  return std::nullopt;
}

ShareStatus ShareSender::Status() const {
  return {queue_.Depth(), last_answer_, last_shared_};
}

}  // namespace zavaz3
