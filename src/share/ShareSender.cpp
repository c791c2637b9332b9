// SPDX-License-Identifier: GPL-3.0-or-later
#include "share/ShareSender.h"

#include <system_error>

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

std::optional<std::string> ShareSender::Next(std::chrono::system_clock::time_point now) {
  if (in_flight_ || queue_.Failure()) return std::nullopt;
  if (pause_end_ && now < *pause_end_) return std::nullopt;
  pause_end_.reset();
  std::optional<std::string> body = queue_.Front();
  in_flight_ = body.has_value();
  return body;
}

std::optional<std::string> ShareSender::Answered(const ShareAnswer& answer,
                                                 std::chrono::system_clock::time_point now) {
  in_flight_ = false;
  last_answer_ = answer.status > 0 ? std::to_string(answer.status) : "no answer: " + answer.failure;
  switch (AnswerJudged(answer.status)) {
    case AnswerVerdict::Accepted:
      failures_ = 0;
      last_shared_ = now;
      if (auto failure = queue_.Pop()) return failure;
      return Left(now);
    case AnswerVerdict::Rejected:
      failures_ = 0;
      return Reject(answer, now);
    case AnswerVerdict::Retry:
      break;
  }
  ++failures_;
  std::optional<std::chrono::seconds> retry_after;
  if (!answer.retry_after.empty()) retry_after = RetryAfterParsed(answer.retry_after, now);
  pause_end_ = now + RetryPause(failures_, jitter_(), retry_after);
  synced_at_ = now;
  return queue_.SentSync();
}

std::optional<std::string> ShareSender::Left(std::chrono::system_clock::time_point now) {
  if (queue_.Depth() > 0 && now >= synced_at_ && now - synced_at_ < kSentSyncEvery) {
    return std::nullopt;
  }
  synced_at_ = now;
  return queue_.SentSync();
}

std::optional<std::string> ShareSender::Reject(const ShareAnswer& answer,
                                               std::chrono::system_clock::time_point now) {
  const std::optional<std::string> body = queue_.Front();
  if (!body) return queue_.Failure();
  const std::string name(kRejectedName);
  int error = 0;
  if (!rejected_) rejected_ = folder_.Open(name, false, error);
  std::string line = SidsTimestampText(now);
  line.append("\t").append(std::to_string(answer.status)).append("\t").append(*body);
  line.append("\t").append(OneLine(answer.body)).append("\n");
  // Kept before it leaves the queue: a crash in between writes it twice, never not at all.
  if (rejected_ && !(error = rejected_->Append(line))) error = rejected_->Sync();
  if (error != 0) {
    rejected_.reset();
    // The frame stays queued and is tried again after a pause.
    ++failures_;
    pause_end_ = now + RetryPause(failures_, jitter_(), std::nullopt);
    return "cannot write " + folder_.PathOf(name) + ": " + std::generic_category().message(error);
  }
  if (auto failure = queue_.Pop()) return failure;
  return Left(now);
}

ShareStatus ShareSender::Status() const {
  return {queue_.Depth(), last_answer_, last_shared_};
}

}  // namespace zavaz3
