// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QNetworkRequest>
#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "http/HttpExchange.h"
#include "share/ShareQueue.h"
#include "share/ShareSender.h"
#include "system/QueueFiles.h"

namespace zavaz3 {

// Posts what a durable queue of the capture folder holds beside reception: each entry goes into
// the queue file before anything is sent, and one HTTP POST at a time (on one kept-alive
// connection, HTTPS with the system's certificates) takes the oldest out, as the rules of its
// sender say (ShareSender). Nothing here waits for the network: reception only pays for
// writing the queue. What is posted, and how, is the subclass's: SidsUploader, InfluxUploader.
class QueueUploader : public QObject {
  Q_OBJECT

 public:
  static constexpr int kConnectTimeoutMs = 10000;
  static constexpr int kRequestTimeoutMs = 30000;
  // The record of what left is synced at most this long after an answer, even when no later
  // answer comes (a server that stops answering): after a power cut, only the entries of the
  // last moment go out again.
  static constexpr int kSentSyncMs = static_cast<int>(kSentSyncEvery.count());

  // url: where the requests go, connected to ahead. extra_ca_file: certificates (PEM) trusted
  // besides the system's, as OpenSSL's SSL_CERT_FILE names them; empty: none.
  QueueUploader(const std::filesystem::path& folder, const QueueNames& names,
                const SendRules& rules, std::string url, const std::string& extra_ca_file,
                QObject* parent);
  ~QueueUploader() override;

  // Opens the queue left by an earlier run (and starts sending it) or makes one; the failure
  // in words, or nothing.
  std::optional<std::string> Open();
  // Writes the entries added and has them synced (at once, or with the next sync when one is
  // under way); they go out once that sync has ended. The failure in words, once it happens and
  // at every later call, or nothing.
  std::optional<std::string> Commit();

  ShareStatus Status() const { return sender_.Status(); }
  // Whether a sync of the queue runs, and whether entries committed wait for one: never the
  // second without the first once the event loop has handled the end of a sync.
  bool Syncing() const { return syncing_; }
  bool FramesUnsynced() const { return queue_.JournalUnsynced(); }
  std::string QueuePath() const { return queue_.JournalPath(); }

 signals:
  // After each answer, or none, from the server.
  void Answered();
  // The queue or the rejected file could not be written, or the server answered what says
  // nothing of the entries (a wrong URL, a proxy in the way: once for each answer, see
  // ShareSender::FaultNew): told in words.
  void Failed(const QString& why);

 protected:
  ShareQueue& Queue() { return queue_; }
  const std::string& Url() const { return url_; }
  // The request that posts a body (its URL and headers).
  virtual QNetworkRequest Request() const = 0;
  // How an answer that says nothing of the entries is told.
  virtual std::string FaultWords(const HttpAnswer& answer) const = 0;

 private:
  // Starts the sync due (the entries committed, a compaction, the record of what left, a
  // rejected batch's text), if any, on the sync thread, so that neither reception nor the window
  // waits for the disk. One sync runs at a time: what comes meanwhile goes with the next, which
  // starts as soon as it ends. A power cut thus costs only entries whose sync had not ended,
  // which are no worse off than frames still on their way over the link.
  void SyncNext();
  void Synced(int error);
  void SendNext();
  void Finished(const HttpAnswer& answer);

  std::unique_ptr<QueueFolder> folder_;
  ShareQueue queue_;
  ShareSender sender_;
  std::string url_;
  std::mt19937 random_;
  HttpExchange http_;
  QTimer pause_;
  QThreadPool sync_thread_;  // one thread
  bool syncing_ = false;
  std::atomic<int> sync_error_{0};  // the outcome of the last sync, for the destructor
  QTimer sent_sync_;
};

}  // namespace zavaz3
