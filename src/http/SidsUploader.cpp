// SPDX-License-Identifier: GPL-3.0-or-later
#include "http/SidsUploader.h"

#include <QNetworkRequest>
#include <QUrl>
#include <chrono>

#include "share/RetryRule.h"
#include "share/SidsForm.h"

namespace zavaz3 {

namespace {

constexpr qint64 kAnswerKept = 4096;  // bytes of an answer read

ShareTime Now() {
  return {std::chrono::system_clock::now(), std::chrono::steady_clock::now()};
}

}  // namespace

SidsUploader::SidsUploader(const std::filesystem::path& folder, StationSettings station,
                           std::string version, const std::string& extra_ca_file, QObject* parent)
    : QObject(parent),
      folder_(QueueFolderAt(folder)),
      queue_(*folder_),
      sender_(queue_, *folder_,
              [this] { return std::uniform_real_distribution<double>(0.0, 1.0)(random_); }),
      station_(std::move(station)),
      version_(std::move(version)),
      form_(SidsFormPartsFor(station_, version_)),
      random_(std::random_device{}()),
      http_({std::chrono::milliseconds(kConnectTimeoutMs),
             std::chrono::milliseconds(kRequestTimeoutMs), kAnswerKept},
            extra_ca_file) {
  connect(&http_, &HttpExchange::Answered, this,
          [this](const HttpAnswer& answer) { Finished(answer); });
  pause_.setSingleShot(true);
  connect(&pause_, &QTimer::timeout, this, [this] { SendNext(); });
  sync_thread_.setMaxThreadCount(1);
  sent_sync_.setSingleShot(true);
  sent_sync_.setInterval(kSentSyncMs);
  connect(&sent_sync_, &QTimer::timeout, this, [this] {
    sender_.SentSyncRequest();
    SyncNext();
  });
}

SidsUploader::~SidsUploader() {
  sync_thread_.waitForDone();
  // Everything synced before the program ends; a failure was told by the last commit, or goes
  // with the program.
  const ShareTime now = Now();
  if (syncing_) sender_.SyncEnded(sync_error_, now);
  for (;;) {
    sender_.SentSyncRequest();
    const std::function<int()> task = sender_.SyncTask(now.steady);
    if (!task) break;
    sender_.SyncEnded(task(), now);
  }
  // The frame in flight stays queued: sent again next time if it arrived now.
  http_.Cancel();
}

std::optional<std::string> SidsUploader::Open() {
  if (auto failure = queue_.Open()) return failure;
  // The network stack is made ready, and the connection opened, before reception starts: its
  // first use costs a good part of a second that a burst of frames should not wait for.
  http_.ConnectAhead(QUrl(QString::fromStdString(station_.sids_url)));
  SendNext();
  return std::nullopt;
}

void SidsUploader::Add(const KissDataFrame& frame) {
  SidsFormWrite(body_, form_, {frame.payload, frame.kiss_timestamp.value_or(frame.arrival)});
  queue_.Add(body_);
}

std::optional<std::string> SidsUploader::Commit() {
  if (auto failure = queue_.Commit()) return failure;
  SyncNext();
  return std::nullopt;
}

void SidsUploader::SyncNext() {
  if (syncing_) return;  // what waits goes with the next sync, once this one has ended
  std::function<int()> task = sender_.SyncTask(std::chrono::steady_clock::now());
  if (!task) return;
  syncing_ = true;
  sync_thread_.start([this, task = std::move(task)] {
    const int error = task();
    sync_error_ = error;
    QMetaObject::invokeMethod(
        this, [this, error] { Synced(error); }, Qt::QueuedConnection);
  });
}

void SidsUploader::Synced(int error) {
  syncing_ = false;
  if (const auto failure = sender_.SyncEnded(error, Now())) {
    emit Failed(QString::fromStdString(*failure));
  }
  SyncNext();                                              // what came during this one
  if (!http_.Running() && !pause_.isActive()) SendNext();  // frames whose sync ended may go out
}

void SidsUploader::SendNext() {
  if (http_.Running()) return;
  const auto now = std::chrono::steady_clock::now();
  const std::optional<std::string> body = sender_.Next(now);
  if (!body) {
    if (const auto end = sender_.PauseEnd()) {
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*end - now);
      pause_.start(static_cast<int>(std::max<std::int64_t>(wait.count(), 0)));
    }
    return;
  }
  QNetworkRequest request(QUrl(QString::fromStdString(station_.sids_url)));
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
  request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromStdString("zavaz3/" + version_));
  http_.Post(std::move(request), QByteArray::fromStdString(*body));
}

void SidsUploader::Finished(const HttpAnswer& answer) {
  if (const auto failure = sender_.Answered(
          {answer.status, answer.failure, answer.retry_after, answer.body}, Now())) {
    emit Failed(QString::fromStdString(*failure));
  }
  UnexpectedTell(answer);
  if (!sent_sync_.isActive()) sent_sync_.start();
  emit Answered();
  SyncNext();
  SendNext();
}

// An answer that says nothing of the frame is most often the station's own doing (a wrong
// SIDS_URL, a proxy): told, with the URL, when it first comes, not at every attempt.
void SidsUploader::UnexpectedTell(const HttpAnswer& answer) {
  const int status = answer.status;
  const AnswerVerdict verdict = AnswerJudged(status);
  if (verdict == AnswerVerdict::Accepted) unexpected_told_ = 0;
  if (verdict != AnswerVerdict::Unexpected || status == unexpected_told_) return;
  unexpected_told_ = status;
  std::string told = station_.sids_url + " answered " + std::to_string(status);
  if (!answer.reason.empty()) told.append(" ").append(answer.reason);
  told.append("; the frames stay queued and are tried again after a pause");
  emit Failed(QString::fromStdString(told));
}

}  // namespace zavaz3
