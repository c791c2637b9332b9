// SPDX-License-Identifier: GPL-3.0-or-later
#include "share/ShareSender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "support/FakeQueueFolder.h"

namespace zavaz3 {
namespace {

using namespace std::chrono;
using testing::FakeQueueFolder;

// Runs the sync tasks due, as the uploader's sync thread would.
void SyncsRun(ShareSender& sender, ShareTime now) {
  while (const std::function<int()> task = sender.SyncTask(now.steady)) {
    ASSERT_FALSE(sender.SyncEnded(task(), now));
  }
}

struct SenderFixture : ::testing::Test {
  void SetUp() override {
    ASSERT_FALSE(queue.Open());
    for (const char* body : {"a=1", "a=2", "a=3"}) queue.Add(body);
    ASSERT_FALSE(queue.Commit());
    ASSERT_FALSE(queue.Sync());
  }
  // The time `after` the start, on both clocks.
  ShareTime At(milliseconds after) const { return {wall + after, steady + after}; }

  FakeQueueFolder folder;
  ShareQueue queue{folder};
  ShareSender sender{queue, folder, [] { return 0.0; }};
  system_clock::time_point wall = sys_days(2024y / 3 / 10);
  steady_clock::time_point steady = steady_clock::time_point{} + 1h;
};

TEST_F(SenderFixture, AcceptedFramesLeaveInOrderOneAtATime) {
  EXPECT_EQ(sender.Next(steady), "a=1");
  EXPECT_FALSE(sender.Next(steady));  // one in flight at a time
  EXPECT_FALSE(sender.Answered({201, "", "", "{}"}, At(1s)));
  EXPECT_EQ(sender.Status(), (ShareStatus{2, "201", wall + 1s}));
  EXPECT_EQ(sender.Next(steady), "a=2");
}

TEST_F(SenderFixture, FailuresPauseAndKeepTheFrameAtTheFront) {
  const std::pair<ShareAnswer, seconds> cases[] = {
      {{0, "Connection refused", "", ""}, 5s},
      {{503, "", "", ""}, 10s},
      {{429, "", "42", ""}, 42s},  // Retry-After honoured
      {{408, "", "", ""}, 40s},    // the count went on through the 429
      {{500, "", "", ""}, 80s},
  };
  milliseconds after{0};
  for (const auto& [answer, pause] : cases) {
    EXPECT_EQ(sender.Next(steady + after), "a=1");
    EXPECT_FALSE(sender.Answered(answer, At(after)));
    EXPECT_EQ(sender.PauseEnd(), steady + after + pause) << answer.status;
    EXPECT_FALSE(sender.Next(steady + after + pause - 1ms));
    after += pause;
  }
  EXPECT_EQ(sender.Status().last_answer, "500");
  EXPECT_EQ(sender.Status().depth, 3);
  EXPECT_EQ(sender.Next(steady + after), "a=1");
  EXPECT_FALSE(sender.Answered({201, "", "", ""}, At(after)));
  EXPECT_EQ(sender.Next(steady + after), "a=2");
  EXPECT_FALSE(sender.Answered({0, "timed out", "", ""}, At(after)));
  EXPECT_EQ(sender.PauseEnd(), steady + after + 5s);  // a success starts the count again
  EXPECT_EQ(sender.Status().last_answer, "no answer: timed out");
}

// A wrong SIDS_URL, a proxy or a redirect says nothing of the frame: the backlog stays queued
// and waits as for a server away, however many frames try.
TEST_F(SenderFixture, AnswersThatSayNothingOfTheFrameRejectNone) {
  milliseconds after{0};
  for (const int status : {404, 405, 403, 401, 301, 410, 404}) {
    EXPECT_EQ(sender.Next(steady + after), "a=1") << status;
    EXPECT_FALSE(sender.Answered({status, "", "", "Not Found"}, At(after)));
    SyncsRun(sender, At(after));
    ASSERT_TRUE(sender.PauseEnd()) << status;
    after = duration_cast<milliseconds>(*sender.PauseEnd() - steady);
  }
  EXPECT_EQ(folder.Text("sids-rejected.txt"), "");
  EXPECT_EQ(sender.Status().depth, 3);
  EXPECT_EQ(sender.Status().last_answer, "404");
}

// Such an answer is told when it first comes, not at every attempt: again only once another
// status came, or after a frame was shared. The body (a page that may differ every time) does
// not count.
TEST_F(SenderFixture, AnAnswerOfTheSetupIsToldOnce) {
  const std::pair<ShareAnswer, bool> cases[] = {
      {{404, "", "", "Not Found at 10:00"}, true},
      {{404, "", "", "Not Found at 10:05"}, false},
      {{503, "", "", ""}, false},
      {{404, "", "", "Not Found"}, false},
      {{405, "", "", ""}, true},
      {{201, "", "", ""}, false},
      {{405, "", "", ""}, true},
  };
  milliseconds after{0};
  for (const auto& [answer, told] : cases) {
    ASSERT_TRUE(sender.Next(steady + after)) << answer.status;
    EXPECT_FALSE(sender.Answered(answer, At(after)));
    EXPECT_EQ(sender.FaultNew(), told) << answer.status << " " << answer.body;
    SyncsRun(sender, At(after));
    if (sender.PauseEnd()) after = duration_cast<milliseconds>(*sender.PauseEnd() - steady);
  }
}

// The pause runs on the steady clock: a wall clock set at boot (years forward, or back) neither
// ends it early nor makes it last; a Retry-After date is read against the wall clock.
TEST_F(SenderFixture, PausesRunOnTheSteadyClock) {
  for (const auto& [step, front] : {std::pair{24h * 400, "a=1"}, std::pair{-24h * 400, "a=2"}}) {
    ASSERT_EQ(sender.Next(steady), front);
    EXPECT_FALSE(sender.Answered({503, "", "", ""}, {wall + step, steady}));
    EXPECT_FALSE(sender.Next(steady + 4s));
    EXPECT_EQ(sender.Next(steady + 5s), front);
    EXPECT_FALSE(sender.Answered({201, "", "", ""}, {wall + step, steady + 5s}));
    EXPECT_EQ(sender.Status().last_shared, wall + step) << "the wall clock's time is shown";
    steady += 5s;
  }
  ASSERT_EQ(sender.Next(steady), "a=3");
  EXPECT_FALSE(sender.Answered({429, "", "Sun, 10 Mar 2024 00:00:30 GMT", ""}, At(0s)));
  EXPECT_EQ(sender.PauseEnd(), steady + 30s);
}

TEST_F(SenderFixture, RejectedFrameLeavesOnceItsLineIsSynced) {
  EXPECT_EQ(sender.Next(steady), "a=1");
  EXPECT_FALSE(sender.Answered({400, "", "", "{\"frame\":\n[\"odd length\"]}"}, At(0s)));
  const std::string line = "2024-03-10T00:00:00.000Z\t400\ta=1\t{\"frame\": [\"odd length\"]}\n";
  EXPECT_EQ(folder.Text("sids-rejected.txt"), line);
  EXPECT_FALSE(sender.PauseEnd());
  EXPECT_FALSE(sender.Next(steady)) << "not before the line is synced";
  EXPECT_EQ(sender.Status().depth, 3);
  // A power cut now loses the line, and keeps the frame.
  FakeQueueFolder cut = folder.Killed();
  cut.PowerCut(0);
  EXPECT_EQ(cut.Text("sids-rejected.txt"), "");
  ShareQueue after(cut);
  ASSERT_FALSE(after.Open());
  EXPECT_EQ(after.Front(), "a=1");

  SyncsRun(sender, At(0s));
  EXPECT_EQ(sender.Next(steady), "a=2");
  EXPECT_EQ(sender.Status().depth, 2);
  folder.PowerCut(0);
  EXPECT_EQ(folder.Text("sids-rejected.txt"), line) << "a new file's name was synced too";
}

// After a power cut the frames shared in the last moments may go out again, never more.
TEST_F(SenderFixture, FramesThatLeftAreSyncedEverySoOften) {
  EXPECT_EQ(sender.Next(steady), "a=1");
  EXPECT_FALSE(sender.Answered({201, "", "", ""}, At(kSentSyncEvery)));  // first: synced
  SyncsRun(sender, At(kSentSyncEvery));
  EXPECT_EQ(sender.Next(steady), "a=2");
  EXPECT_FALSE(sender.Answered({201, "", "", ""}, At(kSentSyncEvery + 1ms)));
  SyncsRun(sender, At(kSentSyncEvery + 1ms));
  folder.PowerCut(0);
  ShareQueue after(folder);
  ASSERT_FALSE(after.Open());
  EXPECT_EQ(after.Front(), "a=2");
}

TEST_F(SenderFixture, RejectedFileThatCannotBeWrittenKeepsTheFrame) {
  EXPECT_EQ(sender.Next(steady), "a=1");
  folder.append_error = EACCES;
  EXPECT_EQ(sender.Answered({422, "", "", ""}, At(0s)),
            "cannot write /q/sids-rejected.txt: Permission denied");
  EXPECT_EQ(sender.Status().depth, 3);
  EXPECT_TRUE(sender.PauseEnd());
}

// A station cut off at any moment of its first run, started again to queue frames while the
// server is away, then once more with the server back: every frame of the second run is
// shared, and so is every frame of the first whose sync had ended. The steps are those of the
// uploader: a sync is taken, runs on another thread and ends while frames come and go.
TEST(SenderPowerCut, TwoRestartsAfterACutShareEveryFrame) {
  // "run sync as one leaves": while the sync runs, a frame is committed, sent and answered.
  const std::string_view script[] = {
      "commit",     "take sync", "send",       "answer 201", "run sync",
      "end sync",   "send",      "answer 201", "take sync",  "run sync as one leaves",
      "end sync",   "take sync", "run sync",   "end sync",   "send",
      "answer 400", "take sync", "run sync",   "end sync",   "send",
      "answer 201", "commit",    "take sync",  "send",       "answer 201",
      "run sync",   "end sync",
  };
  const ShareTime start{sys_days(2024y / 3 / 10), steady_clock::time_point{} + 1h};
  for (const bool earlier : {false, true}) {  // a new queue, or the files of an earlier day
    for (const std::size_t torn : {0, 7}) {
      for (std::size_t cut = 0; cut <= std::size(script); ++cut) {
        const std::string where = std::string(earlier ? "earlier queue" : "new queue") + ", torn " +
                                  std::to_string(torn) + ", cut before step " + std::to_string(cut);
        FakeQueueFolder folder;
        if (earlier) {
          ShareQueue old(folder);
          ASSERT_FALSE(old.Open());
          folder.Sync();
        }
        std::vector<std::string> shared, committed;
        std::size_t durable = 0;  // frames of `committed` whose journal sync ended
        {
          ShareQueue queue(folder);
          ShareSender sender(queue, folder, [] { return 0.0; });
          ASSERT_FALSE(queue.Open()) << where;
          std::function<int()> task;
          int error = 0;
          std::size_t task_syncs = 0;  // frames of `committed` synced once the task ends
          std::optional<std::string> flight;
          ShareTime now = start;
          for (std::size_t k = 0; k < cut; ++k) {
            const std::string_view step = script[k];
            now = {now.wall + 100ms, now.steady + 100ms};
            const auto commit = [&] {
              committed.push_back("run=1&n=" + std::to_string(committed.size()));
              queue.Add(committed.back());
              ASSERT_FALSE(queue.Commit());
            };
            if (step == "commit") {
              commit();
            } else if (step == "run sync as one leaves") {
              folder.sync_starts = [&] {
                commit();
                if (const auto body = sender.Next(now.steady)) {
                  shared.push_back(*body);
                  ASSERT_FALSE(sender.Answered({201, "", "", ""}, now)) << where;
                }
              };
              error = task();
            } else if (step == "take sync") {
              const bool unsynced = queue.JournalUnsynced();
              task = sender.SyncTask(now.steady);
              ASSERT_TRUE(task) << where;
              task_syncs = unsynced && !queue.JournalUnsynced() ? committed.size() : durable;
            } else if (step == "run sync") {
              error = task();
            } else if (step == "end sync") {
              ASSERT_FALSE(sender.SyncEnded(error, now)) << where;
              durable = task_syncs;
            } else if (step == "send") {
              flight = sender.Next(now.steady);
              if (flight) shared.push_back(*flight);
            } else if (flight) {  // an answer
              const int status = step == "answer 400" ? 400 : 201;
              ASSERT_FALSE(sender.Answered({status, "", "", ""}, now)) << where;
              flight.reset();
            }
          }
          folder.PowerCut(torn);
        }
        std::vector<std::string> second;
        {
          ShareQueue queue(folder);
          ShareSender sender(queue, folder, [] { return 0.0; });
          ASSERT_FALSE(queue.Open()) << where;
          for (int n = 0; n < 12; ++n) {
            second.push_back("run=2&n=" + std::to_string(n));
            queue.Add(second.back());
          }
          ASSERT_FALSE(queue.Commit());
          SyncsRun(sender, start);
          if (const auto body = sender.Next(start.steady)) {
            ASSERT_FALSE(sender.Answered({0, "Connection refused", "", ""}, start));
          }
          SyncsRun(sender, start);
          folder.PowerCut(torn);
        }
        {
          ShareQueue queue(folder);
          ShareSender sender(queue, folder, [] { return 0.0; });
          ASSERT_FALSE(queue.Open()) << where;
          while (const auto body = sender.Next(start.steady)) {
            shared.push_back(*body);
            ASSERT_FALSE(sender.Answered({201, "", "", ""}, start));
            SyncsRun(sender, start);
          }
          EXPECT_EQ(queue.Depth(), 0) << where;
        }
        for (const std::string& body : second) {
          EXPECT_NE(std::count(shared.begin(), shared.end(), body), 0) << where << ": " << body;
        }
        for (std::size_t n = 0; n < durable; ++n) {
          EXPECT_NE(std::count(shared.begin(), shared.end(), committed[n]), 0)
              << where << ": " << committed[n];
        }
      }
    }
  }
}

}  // namespace
}  // namespace zavaz3
