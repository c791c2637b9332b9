// SPDX-License-Identifier: GPL-3.0-or-later
#include "share/ShareQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "support/FakeQueueFolder.h"

namespace zavaz3 {
namespace {

using testing::FakeQueueFolder;

std::string Body(int n) {
  return "noradID=99999&frame=" + std::string(static_cast<std::size_t>(40 + n % 7), 'A') +
         std::to_string(n);
}

std::string Hex8Text(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// Sends everything queued, as a sender that never fails would; returns the bodies in order.
std::vector<std::string> Drain(ShareQueue& queue) {
  std::vector<std::string> sent;
  while (const auto body = queue.Front()) {
    sent.push_back(*body);
    EXPECT_FALSE(queue.Pop());
  }
  return sent;
}

// A frame goes out only once the sync of its line has ended: otherwise a power cut could keep
// the record that it left and lose the line.
TEST(ShareQueue, FramesLeaveInOrderOnlyOnceCommittedAndSynced) {
  FakeQueueFolder folder;
  ShareQueue queue(folder);
  ASSERT_FALSE(queue.Open());
  queue.Add(Body(1));
  queue.Add(Body(2));
  EXPECT_FALSE(queue.Front());  // not committed yet
  EXPECT_EQ(queue.Uncommitted(), 2);
  ASSERT_FALSE(queue.Commit());
  EXPECT_EQ(queue.Depth(), 2);
  EXPECT_FALSE(queue.Front());  // not synced yet
  const std::function<int()> task = queue.SyncTask(false);
  ASSERT_TRUE(task);
  EXPECT_FALSE(queue.SyncTask(true)) << "one at a time";
  queue.Add(Body(3));
  ASSERT_FALSE(queue.Commit());  // while the sync runs: goes with the next
  EXPECT_EQ(task(), 0);
  EXPECT_FALSE(queue.Front()) << "the sync ran but has not been told to have ended";
  ASSERT_FALSE(queue.SyncEnded(0));
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{Body(1), Body(2)}));
  ASSERT_FALSE(queue.Sync());
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{Body(3)}));
  EXPECT_EQ(queue.Depth(), 0);
}

// Kill the program, or cut the power once the queue was synced: every committed frame is still
// queued, and only the one that was being sent may go out again.
TEST(ShareQueue, KillOrPowerCutLosesNoCommittedFrame) {
  enum class Sync { Here, OnAnotherThread };
  for (const auto& [power_cut, sync] : {std::pair{false, Sync::Here}, std::pair{true, Sync::Here},
                                        std::pair{true, Sync::OnAnotherThread}}) {
    for (std::size_t torn : {0, 5, 30}) {
      FakeQueueFolder folder;
      std::vector<std::string> sent;
      int next = 0;
      for (int run = 0; run < 6; ++run) {
        ShareQueue queue(folder);
        ASSERT_FALSE(queue.Open()) << run;
        for (int k = 0; k < 3; ++k) queue.Add(Body(next++));
        ASSERT_FALSE(queue.Commit());
        if (sync == Sync::Here) {
          ASSERT_FALSE(queue.Sync());
        } else {
          const std::function<int()> task = queue.SyncTask(false);
          ASSERT_TRUE(task);
          queue.Add(Body(2000 + run));  // added while the sync runs, never committed
          ASSERT_FALSE(queue.SyncEnded(task()));
          EXPECT_FALSE(queue.SyncTask(false)) << "nothing committed since";
        }
        queue.Add(Body(1000 + run));  // added, never committed: not promised
        // Two frames out; the third is in flight when the program dies.
        for (int k = 0; k < 2; ++k) {
          sent.push_back(*queue.Front());
          ASSERT_FALSE(queue.Pop());
        }
        if (power_cut && sync == Sync::Here) {
          ASSERT_FALSE(queue.Sync());
        } else if (power_cut) {
          const std::function<int()> task = queue.SyncTask(true);
          ASSERT_TRUE(task);
          ASSERT_FALSE(queue.SyncEnded(task()));
        }
        sent.push_back(*queue.Front());
        if (power_cut) folder.PowerCut(torn);
      }
      ShareQueue last(folder);
      ASSERT_FALSE(last.Open());
      for (const std::string& body : Drain(last)) sent.push_back(body);
      // Every committed frame, in order; each frame in flight at a cut at most twice.
      std::vector<std::string> unique;
      for (const std::string& body : sent) {
        if (unique.empty() || unique.back() != body) unique.push_back(body);
      }
      std::vector<std::string> expected;
      for (int n = 0; n < next; ++n) expected.push_back(Body(n));
      EXPECT_EQ(unique, expected) << power_cut << " " << torn << " " << int(sync);
      EXPECT_LE(sent.size(), expected.size() + 6);
    }
  }
}

// One read of the link delivers many frames: they go out in a few writes, not one each, and a
// program killed between reads, or in the middle of one, keeps every frame of the reads done,
// in order, and nothing out of place from the read it was in.
TEST(ShareQueue, ReadsOfManyFramesAreWrittenTogether) {
  struct Case {
    const char* name;
    std::vector<int> reads;  // frames each read delivers
    std::size_t body_size;
    int most_writes;  // of the largest read
  };
  const Case cases[] = {
      {"a frame at a time", {1, 1, 1}, 300, 1},
      {"bursts", {40, 1, 250, 7}, 300, 2},
      {"a read of megabytes", {9000, 3}, 340, 60},
      {"frames longer than a write", {3, 2}, 150 * 1024, 3},
  };
  for (const Case& c : cases) {
    FakeQueueFolder folder;
    ShareQueue queue(folder);
    ASSERT_FALSE(queue.Open()) << c.name;
    std::vector<std::string> bodies;  // every frame delivered so far
    int most_writes = 0;
    for (const int frames : c.reads) {
      const std::size_t done = bodies.size();
      const int appends_before = folder.appends;
      for (int k = 0; k < frames; ++k) {
        std::string body = Body(static_cast<int>(bodies.size()));
        body.resize(c.body_size, 'B');
        queue.Add(body);
        bodies.push_back(std::move(body));
        if (k == frames / 2) {  // killed in the middle of the read
          FakeQueueFolder killed = folder.Killed();
          ShareQueue after(killed);
          ASSERT_FALSE(after.Open()) << c.name;
          const std::vector<std::string> kept = Drain(after);
          ASSERT_GE(kept.size(), done) << c.name;
          ASSERT_LE(kept.size(), bodies.size()) << c.name;
          EXPECT_TRUE(std::equal(kept.begin(), kept.end(), bodies.begin())) << c.name;
        }
      }
      ASSERT_FALSE(queue.Commit()) << c.name;
      most_writes = std::max(most_writes, folder.appends - appends_before);
      FakeQueueFolder killed = folder.Killed();  // killed between reads
      ShareQueue after(killed);
      ASSERT_FALSE(after.Open()) << c.name;
      EXPECT_EQ(after.Damaged(), 0) << c.name;
      EXPECT_EQ(Drain(after), bodies) << c.name;
    }
    EXPECT_LE(most_writes, c.most_writes) << c.name;
    EXPECT_EQ(queue.Depth(), static_cast<std::int64_t>(bodies.size())) << c.name;
  }
}

TEST(ShareQueue, TornLineIsSkippedAndLaterFramesStayWhole) {
  FakeQueueFolder folder;
  {
    ShareQueue queue(folder);
    ASSERT_FALSE(queue.Open());
    queue.Add(Body(1));
    ASSERT_FALSE(queue.Commit());
  }
  // A power cut in the middle of a commit: half a line at the end.
  folder.files[std::string(kQueueJournalName)]->bytes += "1234ABCD noradID=9&fra";
  ShareQueue queue(folder);
  ASSERT_FALSE(queue.Open());
  EXPECT_EQ(queue.Depth(), 1);
  EXPECT_EQ(queue.Damaged(), 1);
  queue.Add(Body(2));
  ASSERT_FALSE(queue.Commit());
  ASSERT_FALSE(queue.Sync());
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{Body(1), Body(2)}));
}

TEST(ShareQueue, CompactionKeepsTheQueueAndBoundsTheFiles) {
  FakeQueueFolder folder;
  std::vector<std::string> sent;
  int next = 0;
  {
    ShareQueue queue(folder);
    ASSERT_FALSE(queue.Open());
    // Sends a little less than it receives for a while, then catches up.
    for (int round = 0; round < 400; ++round) {
      for (int k = 0; k < 100; ++k) queue.Add(Body(next++));
      ASSERT_FALSE(queue.Commit());
      ASSERT_FALSE(queue.Sync());
      for (int k = 0; k < (round < 300 ? 90 : 110) && queue.Front(); ++k) {
        sent.push_back(*queue.Front());
        ASSERT_FALSE(queue.Pop());
      }
    }
    EXPECT_EQ(queue.Depth(), next - static_cast<int>(sent.size()));
  }
  // The journal holds about what is queued, not all that passed through it.
  EXPECT_LT(folder.Text(std::string(kQueueJournalName)).size(), 2u * 1024 * 1024);
  EXPECT_LT(folder.Text(std::string(kQueueSentName)).size(), 1024u * 1024);
  ShareQueue again(folder);
  ASSERT_FALSE(again.Open());
  for (const std::string& body : Drain(again)) sent.push_back(body);
  ASSERT_EQ(sent.size(), static_cast<std::size_t>(next));
  for (int n = 0; n < next; ++n) ASSERT_EQ(sent[static_cast<std::size_t>(n)], Body(n));
}

// A cut between the new journal taking the place of the old one and the sent file starting
// over: the sent lines of the older generation must count for nothing.
TEST(ShareQueue, SentLinesOfAnOlderJournalCountForNothing) {
  FakeQueueFolder folder;
  std::string old_sent;
  int next = 0;
  int popped = 0;
  {
    ShareQueue queue(folder);
    ASSERT_FALSE(queue.Open());
    for (int k = 0; k < 30000; ++k) queue.Add(Body(next++));
    ASSERT_FALSE(queue.Commit());
    ASSERT_FALSE(queue.Sync());
    // Just before the compaction that the next pops cause.
    while (queue.Front() &&
           folder.Text(std::string(kQueueJournalName)).starts_with("ZAVAZ3-SIDS-QUEUE 1 1\n")) {
      old_sent = folder.Text(std::string(kQueueSentName));
      ASSERT_FALSE(queue.Pop());
      ASSERT_FALSE(queue.Sync());
      ++popped;
    }
  }
  folder.files[std::string(kQueueSentName)]->bytes = old_sent;
  ShareQueue queue(folder);
  ASSERT_FALSE(queue.Open());
  const std::vector<std::string> rest = Drain(queue);
  ASSERT_EQ(static_cast<int>(rest.size()), next - popped);
  EXPECT_EQ(rest.front(), Body(popped));
  EXPECT_EQ(rest.back(), Body(next - 1));
}

// A sent file whose record points past the journal's end (an older version synced it before the
// journal's lines, and a power cut took them): dropped at the next start, so that frames
// received later, which grow the journal past it, still go out.
TEST(ShareQueue, ARecordPastTheJournalsEndIsDroppedAtOpen) {
  FakeQueueFolder folder;
  std::uint64_t end = 0;
  {
    ShareQueue queue(folder);
    ASSERT_FALSE(queue.Open());
    queue.Add(Body(1));
    ASSERT_FALSE(queue.Commit());
    ASSERT_FALSE(queue.Sync());
    end = folder.Text(std::string(kQueueJournalName)).size();
  }
  const std::string past = "1 " + std::to_string(end + 2 * (Body(2).size() + 10));
  folder.files[std::string(kQueueSentName)]->bytes = Hex8Text(Crc32(past)) + " " + past + "\n";
  std::vector<std::string> bodies{Body(1)};
  {
    ShareQueue queue(folder);
    ASSERT_FALSE(queue.Open());
    EXPECT_EQ(queue.Depth(), 1);
    EXPECT_EQ(folder.Text(std::string(kQueueSentName)).find(past), std::string::npos);
    for (int n = 2; n < 8; ++n) {
      bodies.push_back(Body(n));
      queue.Add(bodies.back());
    }
    ASSERT_FALSE(queue.Commit());
    ASSERT_FALSE(queue.Sync());
  }
  folder.PowerCut(0);
  ShareQueue queue(folder);
  ASSERT_FALSE(queue.Open());
  EXPECT_EQ(Drain(queue), bodies);
}

// Stations keep the SiDS queue's files from one version to the next: their names and bytes.
TEST(ShareQueue, SidsFilesKeepTheirNamesAndBytes) {
  FakeQueueFolder folder;
  ShareQueue queue(folder);
  ASSERT_FALSE(queue.Open());
  queue.Add("noradID=1&frame=AB");
  queue.Add("noradID=1&frame=CD");
  ASSERT_FALSE(queue.Commit());
  ASSERT_FALSE(queue.Sync());
  ASSERT_FALSE(queue.Pop());
  ASSERT_FALSE(queue.Sync());
  const std::string first = Hex8Text(Crc32("noradID=1&frame=AB")) + " noradID=1&frame=AB\n";
  const std::string second = Hex8Text(Crc32("noradID=1&frame=CD")) + " noradID=1&frame=CD\n";
  EXPECT_EQ(folder.Text("sids-queue.txt"), "ZAVAZ3-SIDS-QUEUE 1 1\n" + first + second);
  const std::string offset = "1 " + std::to_string(22 + first.size());
  EXPECT_EQ(folder.Text("sids-queue-sent.txt"), Hex8Text(Crc32(offset)) + " " + offset + "\n");
  EXPECT_EQ(folder.lock_name, "sids-queue.lock");
}

// A queue of other names beside the SiDS queue: its own files, header and words; neither
// reads the other's files.
TEST(ShareQueue, QueuesOfOtherNamesKeepApart) {
  static constexpr QueueNames kOther{"other-queue.txt",  "other-queue-sent.txt",
                                     "other-queue.lock", "ZAVAZ3-OTHER-QUEUE",
                                     "other things",     "another program sends other things"};
  FakeQueueFolder folder;
  {
    ShareQueue sids(folder);
    ASSERT_FALSE(sids.Open());
    sids.Add("sids=1");
    ASSERT_FALSE(sids.Commit());
    ASSERT_FALSE(sids.Sync());
  }
  const std::string sids_bytes = folder.Text("sids-queue.txt");
  {
    ShareQueue other(folder, kOther);
    ASSERT_FALSE(other.Open());
    EXPECT_EQ(other.Depth(), 0);
    other.Add("other=1");
    ASSERT_FALSE(other.Commit());
    ASSERT_FALSE(other.Sync());
    EXPECT_EQ(other.JournalPath(), "/q/other-queue.txt");
  }
  EXPECT_EQ(folder.Text("sids-queue.txt"), sids_bytes);
  EXPECT_TRUE(folder.Text("other-queue.txt").starts_with("ZAVAZ3-OTHER-QUEUE 1 1\n"));
  ShareQueue other(folder, kOther);
  ASSERT_FALSE(other.Open());
  EXPECT_EQ(Drain(other), std::vector<std::string>{"other=1"});

  FakeQueueFolder swapped;  // the SiDS journal under the other queue's name
  swapped.files["other-queue.txt"] =
      std::make_shared<FakeQueueFolder::Data>(FakeQueueFolder::Data{sids_bytes, sids_bytes.size()});
  ShareQueue foreign(swapped, kOther);
  EXPECT_EQ(foreign.Open(), "cannot use /q/other-queue.txt: not a queue of other things");
  FakeQueueFolder locked;
  locked.lock_error = EWOULDBLOCK;
  ShareQueue second(locked, kOther);
  EXPECT_EQ(second.Open(), "cannot lock /q/other-queue.lock: another program sends other things");
}

// Takes entries from the front until `most` are taken; their bodies in order.
std::vector<std::string> Batch(ShareQueue& queue, std::size_t most) {
  std::vector<std::string> taken;
  const std::int64_t count = queue.FrontBatch([&](std::string_view body) {
    if (taken.size() >= most) return false;
    taken.emplace_back(body);
    return true;
  });
  EXPECT_EQ(count, static_cast<std::int64_t>(taken.size()));
  return taken;
}

// A batch from the front holds only entries whose sync ended, leaves at once with one line of
// the sent file, and is sent again whole after a restart when it had not left.
TEST(ShareQueue, BatchesLeaveTogether) {
  for (const bool power_cut : {false, true}) {
    FakeQueueFolder folder;
    {
      ShareQueue queue(folder);
      ASSERT_FALSE(queue.Open());
      for (int n = 0; n < 7; ++n) queue.Add(Body(n));
      ASSERT_FALSE(queue.Commit());
      EXPECT_EQ(queue.Ready(), 0) << "not synced yet";
      EXPECT_TRUE(Batch(queue, 100).empty());
      ASSERT_FALSE(queue.Sync());
      queue.Add(Body(7));
      ASSERT_FALSE(queue.Commit());
      EXPECT_EQ(queue.Ready(), 7) << "the eighth waits for its sync";
      EXPECT_EQ(Batch(queue, 3), (std::vector<std::string>{Body(0), Body(1), Body(2)}));
      EXPECT_EQ(Batch(queue, 3), (std::vector<std::string>{Body(0), Body(1), Body(2)}))
          << "taken again while it has not left";
      ASSERT_EQ(folder.Text(std::string(kQueueSentName)), "");
      ASSERT_FALSE(queue.PopBatch());
      const std::string sent = folder.Text(std::string(kQueueSentName));
      EXPECT_EQ(std::count(sent.begin(), sent.end(), '\n'), 1) << "one line for the batch";
      EXPECT_FALSE(queue.PopBatch()) << "a batch leaves once";
      EXPECT_EQ(queue.Depth(), 5);
      EXPECT_EQ(queue.Ready(), 4);
      EXPECT_EQ(Batch(queue, 100), (std::vector<std::string>{Body(3), Body(4), Body(5), Body(6)}));
      ASSERT_FALSE(queue.Sync());
      if (power_cut) folder.PowerCut(9);
    }
    // The batch that had not left goes again, and with it what was committed since.
    ShareQueue queue(folder);
    ASSERT_FALSE(queue.Open());
    EXPECT_EQ(queue.Ready(), 5) << power_cut;
    EXPECT_EQ(Batch(queue, 100),
              (std::vector<std::string>{Body(3), Body(4), Body(5), Body(6), Body(7)}));
    ASSERT_FALSE(queue.PopBatch());
    EXPECT_EQ(queue.Depth(), 0);
    EXPECT_EQ(queue.Ready(), 0);
  }
}

// Torn and damaged lines inside a batch are stepped over: the batch holds the whole entries,
// and once it left none of them comes again.
TEST(ShareQueue, BatchStepsOverDamagedLines) {
  FakeQueueFolder folder;
  {
    ShareQueue queue(folder);
    ASSERT_FALSE(queue.Open());
    queue.Add(Body(1));
    ASSERT_FALSE(queue.Commit());
  }
  folder.files[std::string(kQueueJournalName)]->bytes += "1234ABCD noradID=9&fra";  // torn
  {
    ShareQueue queue(folder);
    ASSERT_FALSE(queue.Open());
    queue.Add(Body(2));
    ASSERT_FALSE(queue.Commit());
  }
  folder.files[std::string(kQueueJournalName)]->bytes += "00000000 not its check\n";
  ShareQueue queue(folder);
  ASSERT_FALSE(queue.Open());
  EXPECT_EQ(queue.Damaged(), 2);
  EXPECT_EQ(queue.Ready(), 2);
  queue.Add(Body(3));
  ASSERT_FALSE(queue.Commit());
  ASSERT_FALSE(queue.Sync());
  EXPECT_EQ(Batch(queue, 2), (std::vector<std::string>{Body(1), Body(2)}));
  ASSERT_FALSE(queue.PopBatch());
  EXPECT_EQ(Batch(queue, 2), std::vector<std::string>{Body(3)});
  ASSERT_FALSE(queue.PopBatch());
  ASSERT_FALSE(queue.Sync());
  ShareQueue again(folder);
  ASSERT_FALSE(again.Open());
  EXPECT_EQ(again.Depth(), 0);
  EXPECT_TRUE(Batch(again, 100).empty());
}

TEST(ShareQueue, Failures) {
  FakeQueueFolder folder;
  folder.files["sids-queue.txt"] =
      std::make_shared<FakeQueueFolder::Data>(FakeQueueFolder::Data{"my own notes\n", 13});
  ShareQueue foreign(folder);
  EXPECT_EQ(foreign.Open(), "cannot use /q/sids-queue.txt: not a queue of frames to share");

  FakeQueueFolder full;
  ShareQueue queue(full);
  ASSERT_FALSE(queue.Open());
  full.append_error = ENOSPC;
  queue.Add(Body(1));
  EXPECT_EQ(queue.Commit(), "cannot write /q/sids-queue.txt: No space left on device");
  queue.Add(Body(2));  // taken no more; the failure stays
  EXPECT_EQ(queue.Uncommitted(), 0);
  EXPECT_TRUE(queue.Failure());

  // A sync that failed on another thread: told as such, and the queue takes no more frames.
  FakeQueueFolder disk;
  ShareQueue synced(disk);
  ASSERT_FALSE(synced.Open());
  synced.Add(Body(1));
  ASSERT_FALSE(synced.Commit());
  const std::function<int()> task = synced.SyncTask(false);
  ASSERT_TRUE(task);
  task();
  EXPECT_EQ(synced.SyncEnded(EIO), "cannot write /q/sids-queue.txt: Input/output error");
  synced.Add(Body(2));
  EXPECT_EQ(synced.Commit(), "cannot write /q/sids-queue.txt: Input/output error");

  FakeQueueFolder locked;
  locked.lock_error = EWOULDBLOCK;
  ShareQueue second(locked);
  EXPECT_EQ(second.Open(),
            "cannot lock /q/sids-queue.lock: another program shares from this folder");
}

// The check value and others of zlib's crc32(), over lengths that end at every place of an
// eight-byte step, with bytes above 0x7F (a signed char must not change them).
TEST(Crc32, KnownValues) {
  const std::pair<std::string_view, std::uint32_t> cases[] = {
      {"", 0x00000000U},
      {"a", 0xE8B7BE43U},
      {"123456789", 0xCBF43926U},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339U},
      {"\xFF", 0xFF000000U},
      {"\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F", 0xC6F71BB1U},
  };
  for (const auto& [text, crc] : cases) EXPECT_EQ(Crc32(text), crc) << text;
}

// The library's wide steps (several bytes, or a vector of them, at a time) must give what one
// byte at a time gives, at every length and offset a queue line can have.
TEST(Crc32, SameAsBytewise) {
  const auto bytewise = [](std::string_view bytes) {
    std::uint32_t c = 0xFFFFFFFFU;
    for (const char b : bytes) {
      c ^= static_cast<unsigned char>(b);
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFU;
  };
  std::string bytes(400, '\0');
  for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>(k * 37 + 200);
  for (std::size_t from = 0; from < 32; ++from) {
    for (std::size_t length = 0; from + length <= bytes.size(); ++length) {
      const std::string_view piece = std::string_view(bytes).substr(from, length);
      ASSERT_EQ(Crc32(piece), bytewise(piece)) << from << " " << length;
    }
  }
}

}  // namespace
}  // namespace zavaz3
