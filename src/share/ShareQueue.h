// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/QueueFiles.h"

namespace zavaz3 {

// The names of a queue's files, and the words that tell what it holds.
struct QueueNames {
  std::string_view journal;
  std::string_view sent;
  std::string_view lock;
  std::string_view header_tag;   // the journal's first line is "<tag> 1 <generation>"
  std::string_view contents;     // a foreign file is "not a queue of <contents>"
  std::string_view lock_holder;  // why the lock is taken, when another process holds it
};

// The frames shared with the SiDS server. Stations keep such files from run to run: these
// names and words never change.
inline constexpr QueueNames kSidsQueueNames{
    "sids-queue.txt",    "sids-queue-sent.txt", "sids-queue.lock",
    "ZAVAZ3-SIDS-QUEUE", "frames to share",     "another program shares from this folder"};
inline constexpr std::string_view kQueueJournalName = kSidsQueueNames.journal;
inline constexpr std::string_view kQueueSentName = kSidsQueueNames.sent;
inline constexpr std::string_view kQueueLockName = kSidsQueueNames.lock;

// Entries waiting to be sent (frames to share, points to post), kept on disk so that a killed
// program or a power cut loses none, with no more of them in memory than a batch at the front.
//
// The journal is a header line "<tag> 1 <generation>" ("ZAVAZ3-SIDS-QUEUE 1 1") and one line per
// entry, "<CRC-32 of the body, 8 hex digits> <body>", only ever appended to; a body holds no
// newline. The sent file is a line "<CRC-32> <generation> <offset>" per frame or batch that left:
// the offset is where the first entry still queued begins, and the last whole line of the
// journal's generation counts. A line whose check fails (torn by a power cut) is skipped. Once the
// frames that left make up most of the journal, the rest is copied to a journal of the next
// generation that replaces it, and the sent file starts over; lines of an older generation then
// count for nothing.
//
// Every sync runs as a task on another thread (SyncTask), so that neither reception nor the
// window waits for the disk. A frame goes out only once the sync of its journal line has ended:
// otherwise a power cut could keep the record that it left while losing its line, and the sent
// file would point past the journal's end, at frames received after the restart.
class ShareQueue {
 public:
  explicit ShareQueue(QueueFolder& folder, const QueueNames& names = kSidsQueueNames);

  // Opens the queue left by an earlier run, or makes a new one; the failure in words, or
  // nothing. Counts the frames still queued.
  std::optional<std::string> Open();

  // A frame at the end of the queue: in memory until the commit, or until so many wait that
  // they are written at once (a failure then shows at the commit).
  void Add(std::string_view body);
  // Writes the frames added since the last commit, which a killed program then keeps; only then
  // does Front() see them. Called once per read of the link: one write for all its frames.
  std::optional<std::string> Commit();
  // A task that brings to the disk, in this order, a compaction's files (and then their names),
  // the frames committed, and when `sent_too` the record of the frames that left (a sync per
  // frame sent would cost more than sending it). It may run on another thread while frames are
  // added and sent (see QueueFile::SyncTask); one runs at a time. Nothing when none of these waits,
  // a task runs or the queue failed. Its outcome goes to SyncEnded.
  std::function<int()> SyncTask(bool sent_too);
  // The failure in words when the sync failed (the queue takes no more frames), or nothing.
  // Frames whose journal line the task synced may now go out.
  std::optional<std::string> SyncEnded(int error);
  // Runs the task here, with the record of the frames that left: at the end of a run (after the
  // last task ended), and in tests.
  std::optional<std::string> Sync();

  // The oldest frame still queued whose journal line was synced, read from the journal; nothing
  // when none is.
  std::optional<std::string> Front();
  // The front frame leaves the queue: for good once this returns when the program is killed,
  // and after a power cut once a task that syncs the record of the frames that left has ended.
  std::optional<std::string> Pop();

  // A batch from the front: the entries whose journal line was synced, oldest first, read from
  // the journal and handed to `take` one at a time until it returns false (that entry stays out
  // of the batch) or none is left. Returns how many the batch holds.
  std::int64_t FrontBatch(const std::function<bool(std::string_view)>& take);
  // The entries of the last FrontBatch leave the queue together: one line of the sent file, kept
  // as Pop keeps it.
  std::optional<std::string> PopBatch();
  // Entries still queued whose journal line was synced: what a batch may take now.
  std::int64_t Ready() const { return synced_entries_ - left_; }

  std::int64_t Depth() const { return depth_; }
  // Whether frames were committed that no task has taken to sync yet.
  bool JournalUnsynced() const { return journal_unsynced_ || replace_due_; }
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
  std::optional<std::string> JournalOpen(bool& created);
  std::optional<std::string> SentOpen();
  std::optional<std::string> SentRewrite();
  std::optional<std::string> Compact();
  std::optional<std::string> Fail(std::string_view what, const std::string& name, int error);
  bool FrontFind();
  // The entries before `end` (count of them) leave the queue.
  std::optional<std::string> Leave(std::uint64_t end, std::int64_t count);

  // One step of a sync task, and how its failure is told.
  struct SyncStep {
    std::string what;  // "write", "replace"
    std::string name;
    std::function<int()> run;
  };

  QueueFolder& folder_;
  const QueueNames& names_;
  std::string header_start_;  // "<tag> 1 "
  std::unique_ptr<QueueFile> journal_;
  std::unique_ptr<QueueFile> sent_;
  std::uint64_t generation_ = 1;
  std::uint64_t first_ = 0;   // where the first frame line of the journal begins
  std::uint64_t head_ = 0;    // where the first frame still queued begins
  std::uint64_t end_ = 0;     // the committed size of the journal
  std::uint64_t synced_ = 0;  // where the frames whose journal sync has ended end
  std::int64_t depth_ = 0;
  // Entries counted since the queue was opened: committed, synced and gone.
  std::int64_t committed_ = 0;
  std::int64_t synced_entries_ = 0;
  std::int64_t left_ = 0;
  std::uint64_t batch_end_ = 0;  // where the last FrontBatch ended
  std::int64_t batch_count_ = 0;
  std::string added_;  // lines added, not yet committed
  std::int64_t uncommitted_ = 0;
  std::int64_t damaged_ = 0;
  std::optional<std::string> front_;  // the body of the frame at head_, once read
  std::uint64_t front_end_ = 0;
  bool sent_unsynced_ = false;
  bool journal_unsynced_ = false;
  bool compacting_ = false;   // from a compaction's copy until its files have their names
  bool replace_due_ = false;  // a compaction's files wait for a task to give them their names
  // The task under way: its steps (told by the one that failed), and what it brings to the disk.
  bool sync_running_ = false;
  std::vector<SyncStep> sync_steps_;
  std::shared_ptr<std::size_t> sync_failed_at_ = std::make_shared<std::size_t>(0);
  std::optional<std::uint64_t> sync_journal_to_;  // the journal, to this offset
  std::int64_t sync_entries_to_ = 0;              // the entries committed up to there
  bool sync_ends_compaction_ = false;
  std::string buffer_;  // journal bytes read at buffer_at_
  std::uint64_t buffer_at_ = 0;
  std::optional<std::string> failure_;
};

// CRC-32 (IEEE 802.3, as zlib computes it).
std::uint32_t Crc32(std::string_view bytes);

}  // namespace zavaz3
