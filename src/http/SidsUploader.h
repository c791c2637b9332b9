// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "config/StationSettings.h"
#include "http/HttpExchange.h"
#include "share/ShareQueue.h"
#include "share/ShareSender.h"
#include "share/SidsForm.h"
#include "sources/KissByteStream.h"
#include "system/QueueFiles.h"

namespace zavaz3 {

// Shares received frames with the SiDS server beside reception: each frame goes into the queue
// file of the capture folder before anything is sent, and one HTTP POST at a time (on one
// kept-alive connection, HTTPS with the system's certificates) takes the oldest out. Nothing
// here waits for the network: reception only pays for writing the queue.
class SidsUploader : public QObject {
  Q_OBJECT

 public:
  static constexpr int kConnectTimeoutMs = 10000;
  static constexpr int kRequestTimeoutMs = 30000;
  // The record of the frames that left is synced at most this long after an answer, even when
  // no later answer comes (a server that stops answering): after a power cut, only the frames
  // of the last moment go out again.
  static constexpr int kSentSyncMs = static_cast<int>(kSentSyncEvery.count());

  // The station must have what StationMissing asks for. extra_ca_file: certificates (PEM)
  // trusted besides the system's, as OpenSSL's SSL_CERT_FILE names them; empty: none.
  SidsUploader(const std::filesystem::path& folder, StationSettings station, std::string version,
               const std::string& extra_ca_file = {}, QObject* parent = nullptr);
  ~SidsUploader() override;

  // Opens the queue left by an earlier run (and starts sending it) or makes one; the failure
  // in words, or nothing.
  std::optional<std::string> Open();

  // Adds a frame received; it is written by the next Commit.
  void Add(const KissDataFrame& frame);
  // Writes the frames added and has them synced (at once, or with the next sync when one is
  // under way); they go out once that sync has ended. The failure in words, once it happens and
  // at every later call, or nothing.
  std::optional<std::string> Commit();

  ShareStatus Status() const { return sender_.Status(); }
  // Whether a sync of the queue runs, and whether frames committed wait for one: never the
  // second without the first once the event loop has handled the end of a sync.
  bool Syncing() const { return syncing_; }
  bool FramesUnsynced() const { return queue_.JournalUnsynced(); }
  std::string QueuePath() const { return queue_.JournalPath(); }

 signals:
  // After each answer, or none, from the server.
  void Answered();
  // The queue or the rejected-frames file could not be written, or the server answered what
  // says nothing of the frame (a wrong URL, a proxy in the way: once per status): told in words.
  void Failed(const QString& why);

 private:
  // Starts the sync due (the frames committed, a compaction, the record of the frames that left,
  // a rejected frame's line), if any, on the sync thread, so that neither reception nor the
  // window waits for the disk. One sync runs at a time: what comes meanwhile goes with the next,
  // which starts as soon as it ends. A power cut thus costs only frames whose sync had not ended,
  // which are no worse off than frames still on their way over the link.
  void SyncNext();
  void Synced(int error);
  void SendNext();
  void Finished(const HttpAnswer& answer);
  void UnexpectedTell(const HttpAnswer& answer);

  std::unique_ptr<QueueFolder> folder_;
  ShareQueue queue_;
  ShareSender sender_;
  StationSettings station_;
  std::string version_;
  SidsFormParts form_;
  std::string body_;  // reused from frame to frame
  std::mt19937 random_;
  HttpExchange http_;
  QTimer pause_;
  QThreadPool sync_thread_;  // one thread
  bool syncing_ = false;
  std::atomic<int> sync_error_{0};  // the outcome of the last sync, for the destructor
  int unexpected_told_ = 0;         // the status last told, until a frame is taken again
  QTimer sent_sync_;
};

}  // namespace zavaz3
