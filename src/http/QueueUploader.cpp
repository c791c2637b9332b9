// SPDX-License-Identifier: GPL-3.0-or-later
#include "http/QueueUploader.h"

#include <QUrl>
#include <chrono>

namespace zavaz3 {

namespace {

constexpr qint64 kAnswerKept = 4096;  // bytes of an answer read

ShareTime Now() {
  return {std::chrono::system_clock::now(), std::chrono::steady_clock::now()};
}

}  // namespace

QueueUploader::QueueUploader(const std::filesystem::path& folder, const QueueNames& names,
                             const SendRules& rules, std::string url,
                             const std::string& extra_ca_file, QObject* parent)
    : QObject(parent),
      folder_(QueueFolderAt(folder)),
      queue_(*folder_, names),
      sender_(
          queue_, *folder_,
          [this] { return std::uniform_real_distribution<double>(0.0, 1.0)(random_); }, rules),
      url_(std::move(url)),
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

QueueUploader::~QueueUploader() {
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
  // The request in flight stays queued: sent again next time if it arrived now.
  http_.Cancel();
}

std::optional<std::string> QueueUploader::Open() {
  if (auto failure = queue_.Open()) return failure;
  // The network stack is made ready, and the connection opened, before reception starts: its
  // first use costs a good part of a second that a burst of frames should not wait for.
  http_.ConnectAhead(QUrl(QString::fromStdString(url_)));
  SendNext();
  return std::nullopt;
}

std::optional<std::string> QueueUploader::Commit() {
  if (auto failure = queue_.Commit()) return failure;
  SyncNext();
  return std::nullopt;
}

void QueueUploader::SyncNext() {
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

void QueueUploader::Synced(int error) {
  syncing_ = false;
  if (const auto failure = sender_.SyncEnded(error, Now())) {
    emit Failed(QString::fromStdString(*failure));
  }
  SyncNext();                        // what came during this one
  if (!http_.Running()) SendNext();  // entries whose sync ended may go out
}

void QueueUploader::SendNext() {
  if (http_.Running()) return;
  const auto now = std::chrono::steady_clock::now();
  const std::optional<std::string> body = sender_.Next(now);
  if (!body) {
    // A pause, or a hold for a fuller batch: the timer wakes the sender when it ends.
    if (const auto end = sender_.Due()) {
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*end - now);
      const int ms = static_cast<int>(std::max<std::int64_t>(wait.count(), 0));
      if (!pause_.isActive() || pause_.remainingTime() > ms) pause_.start(ms);
    }
    return;
  }
  pause_.stop();
  http_.Post(Request(), QByteArray::fromStdString(*body));
}

void QueueUploader::Finished(const HttpAnswer& answer) {
  if (const auto failure = sender_.Answered(
          {answer.status, answer.failure, answer.retry_after, answer.body}, Now())) {
    emit Failed(QString::fromStdString(*failure));
  }
  // An answer that says nothing of the entries is most often the station's own doing (a wrong
  // URL, a proxy): told when it first comes, not at every attempt.
  if (sender_.FaultNew()) emit Failed(QString::fromStdString(FaultWords(answer)));
  if (!sent_sync_.isActive()) sent_sync_.start();
  emit Answered();
  SyncNext();
  SendNext();
}

}  // namespace zavaz3
