// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/QueueFiles.h"

namespace zavaz3 {

inline constexpr std::string_view kQueueJournalName = "sids-queue.txt";
inline constexpr std::string_view kQueueSentName = "sids-queue-sent.txt";
inline constexpr std::string_view kQueueLockName = "sids-queue.lock";

// Frames waiting to be shared, kept on disk so that a killed program or a power cut loses none,
// with no more of them in memory than the one at the front.
//
// The journal is a header line "ZAVAZ3-SIDS-QUEUE 1 <generation>" and one line per frame,
// "<CRC-32 of the body, 8 hex digits> <form body>", only ever appended to and synced every so
// often. The sent file is a line "<CRC-32> <generation> <offset>" per frame that left, written
// before the next frame goes out and synced every so often: the offset is where the first frame
// still queued begins, and the last whole line of the journal's generation counts. A line whose
// check fails (torn by a power cut) is skipped. Once the frames that left make up most of the
// journal, the rest is copied to a journal of the next generation that replaces it, and the sent
// file starts over; lines of an older generation then count for nothing.
class ShareQueue {
 public:
  explicit ShareQueue(QueueFolder& folder) : folder_(folder) {}

  // Opens the queue left by an earlier run, or makes a new one; the failure in words, or
  // nothing. Counts the frames still queued.
  std::optional<std::string> Open();

  // A frame at the end of the queue: in memory until the commit, or until so many wait that
  // they are written at once (a failure then shows at the commit).
  void Add(std::string_view body);
  // Writes the frames added since the last commit, which a killed program then keeps; only then
  // does Front() see them. Called once per read of the link: one write for all its frames.
  std::optional<std::string> Commit();
  // Brings the frames committed to the disk, so that a power cut keeps them too: a sync for
  // each arrival would cost reception more than it takes to receive it.
  std::optional<std::string> JournalSync();
  // The same as a task that may run on another thread while frames are added and sent (see
  // QueueFile::SyncTask); nothing when no frame waits for a sync or the queue failed. Its outcome
  // goes to JournalSyncEnded.
  std::function<int()> JournalSyncTask();
  // The failure in words when the sync failed (the queue takes no more frames), or nothing.
  std::optional<std::string> JournalSyncEnded(int error);

  // The oldest frame still queued, read from the journal; nothing when none is.
  std::optional<std::string> Front();
  // The front frame leaves the queue: for good once this returns when the program is killed,
  // and after a power cut once SentSync() has returned too.
  std::optional<std::string> Pop();
  // Brings the frames that left to the disk: a sync per frame would cost more than sending it.
  std::optional<std::string> SentSync();

  std::int64_t Depth() const { return depth_; }
  // Whether frames were committed since the last JournalSync().
  bool JournalUnsynced() const { return journal_unsynced_; }
  // Frames added and not committed yet.
  std::int64_t Uncommitted() const { return uncommitted_; }
  // Lines skipped because their check failed.
  std::int64_t Damaged() const { return damaged_; }
  // The first failure; once there is one the queue takes no more frames.
  const std::optional<std::string>& Failure() const { return failure_; }
  std::string JournalPath() const;

 private:
  struct Line {
    std::uint64_t end;      // offset after its newline
    std::string_view text;  // without the newline; valid until the next read
    bool whole;             // false: no newline before the end of the journal or the limit
  };
  std::optional<Line> LineAt(std::uint64_t offset);
  std::optional<std::string> JournalOpen();
  std::optional<std::string> SentOpen();
  std::optional<std::string> Compact();
  std::optional<std::string> Fail(std::string_view what, const std::string& name, int error);
  bool FrontFind();

  QueueFolder& folder_;
  std::unique_ptr<QueueFile> journal_;
  std::unique_ptr<QueueFile> sent_;
  std::uint64_t generation_ = 1;
  std::uint64_t first_ = 0;  // where the first frame line of the journal begins
  std::uint64_t head_ = 0;   // where the first frame still queued begins
  std::uint64_t end_ = 0;    // the committed size of the journal
  std::int64_t depth_ = 0;
  std::string added_;  // lines added, not yet committed
  std::int64_t uncommitted_ = 0;
  std::int64_t damaged_ = 0;
  std::optional<std::string> front_;  // the body of the frame at head_, once read
  std::uint64_t front_end_ = 0;
  bool sent_unsynced_ = false;
  bool journal_unsynced_ = false;
  std::string buffer_;  // journal bytes read at buffer_at_
  std::uint64_t buffer_at_ = 0;
  std::optional<std::string> failure_;
};

// CRC-32 (IEEE 802.3, as zlib computes it).
std::uint32_t Crc32(std::string_view bytes);

}  // namespace zavaz3
