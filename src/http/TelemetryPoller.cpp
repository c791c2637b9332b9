// SPDX-License-Identifier: GPL-3.0-or-later
#include "http/TelemetryPoller.h"

#include <fstream>

#include "share/ExportMerge.h"

namespace zavaz3 {

namespace {

// Whether the export holds a frame; one that cannot be read is told by the poll.
bool ExportHolds(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // False both when the file cannot be opened and when ExportSpanRead finds no frame, so an
  // unreadable export counts as holding none here.
  return in && ExportSpanRead(in).has_value();
}

}  // namespace

TelemetryPoller::TelemetryPoller(PollRequest request, FetchClocks clocks, QObject* parent)
    : QObject(parent), request_(std::move(request)), clocks_(std::move(clocks)) {
  // Each poll sets `since` itself from polls_, and `until` stays unset, so every fetch runs up to
  // the present.
  request_.fetch.since.reset();
  request_.fetch.until.reset();
  // Single-shot, and restarted only from Finished, so the next poll is timed from the end of the
  // last one and two polls never overlap.
  next_.setSingleShot(true);
  connect(&next_, &QTimer::timeout, this, [this] { Poll(); });
}

TelemetryPoller::~TelemetryPoller() = default;

void TelemetryPoller::Start() {
  stopped_ = false;
  // Read once at Start; from then on Finished keeps it up to date from what each poll merged.
  held_ = ExportHolds(request_.fetch.file);
  // Poll reads polls_, so Poll must not run before this line.
  polls_.emplace(request_.interval, request_.start, clocks_.wall(), held_);
  Poll();
}

void TelemetryPoller::Stop() {
  stopped_ = true;
  next_.stop();
  run_.reset();  // nothing merged: what it fetched comes again
}

std::string TelemetryPoller::Name() const {
  return "SatNOGS DB, NORAD " + std::to_string(request_.fetch.norad);
}

std::optional<bool> TelemetryPoller::LastPollComplete() const {
  return polls_ ? polls_->LastComplete() : std::nullopt;
}

void TelemetryPoller::Poll() {
  FetchRequest fetch = request_.fetch;
  // Where this poll starts comes from TelemetryPolls, which weighs the last poll's end and whether
  // the export holds a frame.
  fetch.since = polls_->Since();
  run_ = std::make_unique<TelemetryFetchRun>(fetch, clocks_);
  // Cleared so that only the lines this run writes are gathered.
  lines_ = NewExportLines{};
  run_->MergeWatchSet([this](bool held, std::string_view line) { lines_.Written(held, line); });
  connect(run_.get(), &TelemetryFetchRun::Told, this,
          [this](const QString& line) { emit Told("SatNOGS DB: " + line); });
  connect(run_.get(), &TelemetryFetchRun::Finished, this,
          [this](const FetchOutcome& outcome) { Finished(outcome); });
  run_->Start();
}

void TelemetryPoller::Finished(const FetchOutcome& outcome) {
  // Finished comes from the run itself, perhaps from within its Start.
  run_.release()->deleteLater();
  PollResult result;
  // A fetch with nothing to fetch counts as complete, but any export read or write failure makes
  // the poll incomplete.
  result.complete = (outcome.kind == FetchOutcome::Kind::Done ||
                     outcome.kind == FetchOutcome::Kind::NothingToFetch) &&
                    outcome.file_failure.empty();
  result.file_failure = outcome.file_failure;
  // Lines are handed on only when the export was written.
  if (outcome.file_written) {
    // Once the export holds a frame, held_ stays true.
    held_ = held_ || outcome.merged.written > 0;
    result.lines = lines_.OldestFirst();
  }
  lines_ = NewExportLines{};
  PollEnd end{result.complete, held_, outcome.message, outcome.cause, outcome.asked};
  if (result.complete) {
    last_complete_ = clocks_.wall();
    last_failure_.clear();
    // What a poll that failed part way kept apart is in the export now.
    std::filesystem::path part = request_.fetch.file;
    part += ".part";
    std::error_code ec;
    std::filesystem::remove(part, ec);
  } else {
    // The run's message is preferred; the file failure is kept only when there is none.
    last_failure_ = outcome.message.empty() ? outcome.file_failure : outcome.message;
  }
  const TelemetryPolls::Next next = polls_->Ended(end);
  result.tell = next.tell;
  emit Polled(result);
  // A Stop from a Polled handler is seen here, so no further poll is timed.
  if (!stopped_) clocks_.pause(next_, next.wait);
}

}  // namespace zavaz3
