// SPDX-License-Identifier: GPL-3.0-or-later
#include "http/InfluxWriteRun.h"

#include <QUrl>
#include <algorithm>
#include <utility>

#include "influx/InfluxAnswer.h"
#include "influx/InfluxUrl.h"
#include "share/RetryRule.h"

namespace zavaz3 {

namespace {

// Builds the answer's words with InfluxAnswerText and adds the Location the server named when it
// answered with a move, because the run reports the move rather than following it.
std::string AnswerText(const HttpAnswer& answer) {
  std::string text = InfluxAnswerText(answer.status, answer.reason, answer.body, answer.failure);
  if (!answer.location.empty()) text.append(" (moved to ").append(answer.location).append(")");
  return text;
}

// Rounds up to whole seconds, so a pause is never shown shorter than it is: 1500 ms gives (1500 +
// 999) / 1000 = 2, shown as "2 s"; 1000 ms gives "1 s"; 0 ms gives "0 s".
std::string SecondsText(std::chrono::milliseconds wait) {
  return std::to_string((wait.count() + 999) / 1000) + " s";
}

}  // namespace

// url_shown_ reads target_.url, and http_ reads policy_.http and target_.extra_ca_file after those
// members were moved in. This works only because all three are declared before url_shown_ and
// http_.
InfluxWriteRun::InfluxWriteRun(InfluxTarget target, BatchSource next, InfluxWritePolicy policy,
                               QObject* parent)
    : QObject(parent),
      target_(std::move(target)),
      next_batch_(std::move(next)),
      policy_(std::move(policy)),
      url_shown_(InfluxUrlShown(target_.url)),
      http_(policy_.http, target_.extra_ca_file),
      random_(std::random_device{}()) {
  // Every answer of the link, whatever its status or failure, is judged by Answered.
  connect(&http_, &HttpPostLink::Answered, this,
          [this](const HttpAnswer& answer) { Answered(answer); });
  // The timeout posts current_ again, the same batch that was answered "later".
  wait_.setSingleShot(true);
  connect(&wait_, &QTimer::timeout, this, [this] { Post(); });
}

// A future from std::async blocks until its task ends. Waiting here makes that happen before any
// member is destroyed while a batch is still being built.
InfluxWriteRun::~InfluxWriteRun() {
  if (next_.valid()) next_.wait();
}

// The first batch is built here, on the caller's thread, before anything is posted. An empty
// source ends the run at once with Done, and Finished is still emitted.
void InfluxWriteRun::Start() {
  current_ = next_batch_();
  if (!current_) {
    Finish(InfluxWriteOutcome::Kind::Done, {});
    return;
  }
  // Post comes before BuildNext so the request is under way while the following batch is built.
  Post();
  BuildNext();
}

void InfluxWriteRun::BuildNext() {
  // std::async with launch::async runs the source on a thread of its own. A new build starts only
  // after the previous future was consumed by get() in Advance, or at Start, so at most one build
  // runs at a time.
  next_ = std::async(std::launch::async, next_batch_);
}

// Used for the first attempt and for every retry alike. The Authorization header is left out when
// the token is empty.
void InfluxWriteRun::Post() {
  HttpPostLink::Headers headers{{"Content-Type", "text/plain; charset=utf-8"}};
  if (!target_.token.empty()) {
    headers.emplace_back("Authorization", QByteArray::fromStdString("Token " + target_.token));
  }
  http_.Post(QUrl(QString::fromStdString(target_.url)), headers,
             QByteArray::fromStdString(current_->text));
}

// With first and last record 7, this gives "record 7". With 7 to 12, it gives "records 7 to 12".
std::string InfluxWriteRun::RecordsText() const {
  if (current_->first_record == current_->last_record) {
    return "record " + std::to_string(current_->first_record);
  }
  return "records " + std::to_string(current_->first_record) + " to " +
         std::to_string(current_->last_record);
}

// Written and Refused both move on to the next batch; only Written adds the batch's lines to
// points_written. SetupFault ends the run, and Later falls through to the retry steps below.
void InfluxWriteRun::Answered(const HttpAnswer& answer) {
  switch (InfluxAnswerJudged(answer.status, answer.body)) {
    case InfluxVerdict::Written:
      outcome_.points_written += static_cast<std::int64_t>(current_->lines);
      emit Progressed(outcome_.points_written, current_->last_record);
      Advance();
      return;
    case InfluxVerdict::Refused:
      ++outcome_.batches_refused;
      emit Told(QString::fromStdString("InfluxDB refused points of " + RecordsText() + ": " +
                                       AnswerText(answer)));
      Advance();
      return;
    case InfluxVerdict::SetupFault:
      Finish(InfluxWriteOutcome::Kind::SetupFault,
             "InfluxDB at " + url_shown_ + " refused the write: " + AnswerText(answer));
      return;
    case InfluxVerdict::Later:
      break;
  }
  // With the default of 5 attempts, the fifth "later" answer for the same batch gives up; the
  // first four each schedule a pause.
  ++failures_;
  if (failures_ >= policy_.attempts) {
    Finish(InfluxWriteOutcome::Kind::GaveUp,
           "InfluxDB at " + url_shown_ + " did not take the points of " + RecordsText() + " in " +
               std::to_string(failures_) + " attempts (" + AnswerText(answer) + ")");
    return;
  }
  // Whatever RetryPause returns from the failure count, a jitter in [0, 1) and any Retry-After the
  // server sent, the wait is cut to policy_.longest_pause (300 s by default).
  const auto wait =
      std::min(RetryPause(failures_, std::uniform_real_distribution<double>(0.0, 1.0)(random_),
                          RetryAfterParsed(answer.retry_after, std::chrono::system_clock::now())),
               policy_.longest_pause);
  emit Told(QString::fromStdString("InfluxDB did not take the points of " + RecordsText() + " (" +
                                   AnswerText(answer) + "): trying again in " + SecondsText(wait)));
  // The policy starts the single-shot wait_, whose timeout reposts the same batch.
  policy_.pause(wait_, wait);
}

// A batch answered for good clears the failure count. get() blocks until the batch being built is
// ready and leaves next_ invalid, so a later Finish has nothing to wait for.
void InfluxWriteRun::Advance() {
  failures_ = 0;
  current_ = next_.get();
  if (!current_) {
    Finish(InfluxWriteOutcome::Kind::Done, {});
    return;
  }
  Post();
  BuildNext();
}

// After SetupFault or GaveUp, a build may still be running; the run's thread blocks here until it
// ends. The outcome carries the points and refused batches counted so far.
void InfluxWriteRun::Finish(InfluxWriteOutcome::Kind kind, const std::string& message) {
  // The source is left alone once the run ended.
  if (next_.valid()) next_.wait();
  outcome_.kind = kind;
  outcome_.message = message;
  emit Finished(outcome_);
}

}  // namespace zavaz3
