// SPDX-License-Identifier: GPL-3.0-or-later
#include "http/TelemetryFetchRun.h"

#include <QNetworkRequest>
#include <QUrl>

#include "output/OutputFile.h"

namespace zavaz3 {

namespace {

// A limit for each request; the connect limit is 0, left to this one.
constexpr int kRequestTimeoutMs = 30000;

// The line end of the export held: CR LF when its first line has one (the window rewrites LF
// exports so), LF otherwise.
std::string LineEndOf(std::istream& in) {
  // Only the first line is read: an empty file or an LF-ended first line gives "\n". The read
  // moves the stream, so the caller seeks back to 0.
  std::string line;
  std::getline(in, line);
  return !line.empty() && line.back() == '\r' ? "\r\n" : "\n";
}

}  // namespace

// No request is made here; Start decides what to fetch.
TelemetryFetchRun::TelemetryFetchRun(FetchRequest request, FetchClocks clocks, QObject* parent)
    : QObject(parent),
      request_(std::move(request)),
      clocks_(std::move(clocks)),
      // No connection limit of its own: the whole request's covers it.
      http_({std::chrono::milliseconds(0), std::chrono::milliseconds(kRequestTimeoutMs),
             std::nullopt},
            request_.extra_ca_file),
      random_(std::random_device{}()) {
  // Every answer, including failures and timeouts, goes to the download to choose the next step.
  connect(&http_, &HttpExchange::Answered, this,
          [this](const HttpAnswer& answer) { Answered(answer); });
  wait_.setSingleShot(true);
  // The timeout asks again for the download's current URL.
  connect(&wait_, &QTimer::timeout, this, [this] { Get(); });
}

TelemetryFetchRun::~TelemetryFetchRun() = default;

// An existing, empty FILE counts as not held. A non-empty FILE with no export line ends Failed
// without touching it. If exists() errs, FILE is treated as absent.
void TelemetryFetchRun::Start() {
  std::optional<ExportSpan> held;
  std::error_code ec;
  if (std::filesystem::exists(request_.file, ec)) {
    std::ifstream in(request_.file, std::ios::binary);
    if (!in) {
      Finish(FetchOutcome::Kind::Failed, "cannot read " + request_.file.string());
      return;
    }
    line_end_ = LineEndOf(in);
    in.seekg(0);
    held = ExportSpanRead(in);
    held_ = held.has_value();
    if (!held_ && std::filesystem::file_size(request_.file, ec) > 0) {
      Finish(FetchOutcome::Kind::Failed,
             request_.file.string() + " holds no line of a SatNOGS export; it is left as it is");
      return;
    }
  }
  const std::vector<FetchRange> ranges = FetchRanges(held, request_.since, request_.until);
  std::vector<std::ostream*> spools;
  // One spool per range, for the download to write that range's pages into.
  for (std::size_t k = 0; k < ranges.size(); ++k) {
    auto file = std::make_unique<QTemporaryFile>();
    // open() creates the file and keeps it in spool_files_, so the fstream opened by name with
    // in|out finds an existing file.
    if (!file->open()) {
      Finish(FetchOutcome::Kind::Failed,
             "cannot make a temporary file: " + file->errorString().toStdString());
      return;
    }
    spools_.push_back(std::make_unique<std::fstream>(
        file->fileName().toStdString(), std::ios::in | std::ios::out | std::ios::binary));
    spool_files_.push_back(std::move(file));
    spools.push_back(spools_.back().get());
  }
  // Made even when ranges is empty, so Download() is not null after Start.
  download_ = std::make_unique<TelemetryDownload>(request_.db_url, request_.norad, ranges, spools);
  if (ranges.empty()) {
    Finish(FetchOutcome::Kind::NothingToFetch, {});
    return;
  }
  Stepped(download_->Start());
}

// Does nothing once finished. Otherwise it stops a pause and the request in flight, then merges
// what came.
void TelemetryFetchRun::Cancel() {
  if (finished_) return;
  wait_.stop();
  http_.Cancel();
  Finish(FetchOutcome::Kind::Cancelled, "cancelled");
}

// Each request goes to the URL the download gives now, so a retry or a next page needs no state
// here.
void TelemetryFetchRun::Get() {
  QNetworkRequest request(QUrl(QString::fromStdString(download_->Url())));
  request.setRawHeader("Authorization", QByteArray::fromStdString("Token " + request_.token));
  request.setRawHeader("Accept", "application/json");
  // The token goes with the request: a move is followed only within the DB's origin.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::SameOriginRedirectPolicy);
  http_.Get(std::move(request));
}

// Progressed is emitted only when the page count grew, so a retried answer tells nothing.
void TelemetryFetchRun::Answered(const HttpAnswer& http) {
  const PageAnswer answer{http.status, http.failure, http.retry_after,
                          http.link,   http.body,    http.location};
  const int pages = download_->Pages();
  const TelemetryDownload::Step step =
      download_->Answered(answer, std::uniform_real_distribution<double>(0.0, 1.0)(random_),
                          {clocks_.wall(), clocks_.steady()});
  if (download_->Pages() != pages) {
    emit Progressed(download_->Pages(), download_->Frames(),
                    QString::fromStdString(download_->Reached()));
  }
  Stepped(step);
}

// The Wait step tells its message before the pause; the pause's timeout calls Get.
void TelemetryFetchRun::Stepped(const TelemetryDownload::Step& step) {
  switch (step.next) {
    case TelemetryDownload::Next::Get:
      Get();
      return;
    case TelemetryDownload::Next::Wait:
      emit Told(QString::fromStdString(step.message));
      clocks_.pause(wait_, step.wait);
      return;
    case TelemetryDownload::Next::Done:
      Finish(FetchOutcome::Kind::Done, {});
      return;
    case TelemetryDownload::Next::Refused:
      Finish(FetchOutcome::Kind::Refused, step.message, step);
      return;
    case TelemetryDownload::Next::Failed:
      Finish(FetchOutcome::Kind::Failed, step.message, step);
      return;
  }
}

// This can be reached from Start before download_ exists, as when FILE cannot be read; the null
// check covers that.
void TelemetryFetchRun::Finish(FetchOutcome::Kind kind, const std::string& message,
                               const TelemetryDownload::Step& step) {
  finished_ = true;
  FetchOutcome outcome;
  outcome.kind = kind;
  outcome.message = message;
  outcome.cause = step.cause.empty() ? message : step.cause;
  outcome.asked = step.asked;
  // Nothing is merged on Refused or when no frame came, so FILE stays as it was.
  if (download_ && kind != FetchOutcome::Kind::Refused && download_->Frames() > 0) {
    outcome.fetched = download_->Frames();
    // SpoolsMerged decides for each spool whether it joins FILE or goes apart. The held FILE is
    // input 0 of the merge.
    const std::vector<bool> merged = SpoolsMerged(*download_, held_);
    std::vector<std::istream*> inputs;
    std::ifstream held;
    if (held_) {
      held.open(request_.file, std::ios::binary);
      inputs.push_back(&held);
    }
    std::vector<std::istream*> apart;
    for (std::size_t k = 0; k < spools_.size(); ++k) {
      spools_[k]->flush();
      spools_[k]->seekg(0);
      (merged[k] ? inputs : apart).push_back(spools_[k].get());
    }
    OutputFile out(request_.file, OutputMode::kCreate);
    // With no held FILE, every line is new. Otherwise a line from any input but 0 marks FILE as
    // changed.
    bool added = !held_;  // a line FILE did not hold
    const MergeWritten written = [this, &added](std::size_t input, std::string_view line) {
      added = added || input != 0;
      // held is true only for lines from FILE itself.
      if (merge_watch_) merge_watch_(held_ && input == 0, line);
    };
    outcome.merged = ExportMerge(inputs, out.Stream(), line_end_, written);
    if (held_ && held.bad()) {
      // Not closed: the new file is removed and FILE stays as it was.
      outcome.file_failure = "cannot read " + request_.file.string();
    } else if (!added && !request_.rewrite_unchanged) {
      // Not closed either: FILE holds all of it already.
    } else if (const std::optional<std::string> failure = out.Close()) {
      // Reached when FILE was read whole and either gained a line or rewrite_unchanged asks for a
      // new write.
      outcome.file_failure = "cannot write " + out.Name() + ": " + *failure;
    } else {
      outcome.file_written = true;
    }
    // Spools not merged go to FILE.part. apart is reported only when that file got at least one
    // line.
    if (!apart.empty()) {
      std::filesystem::path part = request_.file;
      part += ".part";
      OutputFile kept(part, OutputMode::kCreate);
      const MergeCounts counts = ExportMerge(apart, kept.Stream(), line_end_);
      if (const auto kept_failure = kept.Close()) {
        outcome.file_failure = "cannot write " + kept.Name() + ": " + *kept_failure;
      } else if (counts.written > 0) {
        outcome.apart = part;
      }
    }
  }
  // The streams are closed before their QTemporaryFile objects are destroyed, which remove the
  // files.
  spools_.clear();
  spool_files_.clear();
  emit Finished(outcome);
}

}  // namespace zavaz3
