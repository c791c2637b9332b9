// SPDX-License-Identifier: GPL-3.0-or-later
#include "share/ShareSender.h"

#include <gtest/gtest.h>

#include "support/FakeQueueFolder.h"

namespace zavaz3 {
namespace {

using namespace std::chrono;
using testing::FakeQueueFolder;

struct SenderFixture : ::testing::Test {
  void SetUp() override {
    ASSERT_FALSE(queue.Open());
    for (const char* body : {"a=1", "a=2", "a=3"}) queue.Add(body);
    ASSERT_FALSE(queue.Commit());
    ASSERT_FALSE(queue.JournalSync());
  }
  FakeQueueFolder folder;
  ShareQueue queue{folder};
  ShareSender sender{queue, folder, [] { return 0.0; }};
  system_clock::time_point now = sys_days(2024y / 3 / 10);
};

TEST_F(SenderFixture, AcceptedFramesLeaveInOrderOneAtATime) {
  EXPECT_EQ(sender.Next(now), "a=1");
  EXPECT_FALSE(sender.Next(now));  // one in flight at a time
  EXPECT_FALSE(sender.Answered({201, "", "", "{}"}, now + 1s));
  EXPECT_EQ(sender.Status(), (ShareStatus{2, "201", now + 1s}));
  EXPECT_EQ(sender.Next(now), "a=2");
}

TEST_F(SenderFixture, FailuresPauseAndKeepTheFrameAtTheFront) {
  const std::pair<ShareAnswer, seconds> cases[] = {
      {{0, "Connection refused", "", ""}, 5s},
      {{503, "", "", ""}, 10s},
      {{429, "", "42", ""}, 42s},  // Retry-After honoured
      {{500, "", "", ""}, 40s},    // the count went on through the 429
  };
  for (const auto& [answer, pause] : cases) {
    EXPECT_EQ(sender.Next(now), "a=1");
    EXPECT_FALSE(sender.Answered(answer, now));
    EXPECT_EQ(sender.PauseEnd(), now + pause) << answer.status;
    EXPECT_FALSE(sender.Next(now + pause - 1ms));
    now += pause;
  }
  EXPECT_EQ(sender.Status().last_answer, "500");
  EXPECT_EQ(sender.Status().depth, 3);
  EXPECT_EQ(sender.Next(now), "a=1");
  EXPECT_FALSE(sender.Answered({201, "", "", ""}, now));
  EXPECT_EQ(sender.Next(now), "a=2");
  EXPECT_FALSE(sender.Answered({0, "timed out", "", ""}, now));
  EXPECT_EQ(sender.PauseEnd(), now + 5s);  // a success starts the count again
  EXPECT_EQ(sender.Status().last_answer, "no answer: timed out");
}

TEST_F(SenderFixture, RejectedFrameIsKeptApartAndNeverSentAgain) {
  EXPECT_EQ(sender.Next(now), "a=1");
  EXPECT_FALSE(sender.Answered({400, "", "", "{\"frame\":\n[\"odd length\"]}"}, now));
  EXPECT_EQ(folder.Text("sids-rejected.txt"),
            "2024-03-10T00:00:00.000Z\t400\ta=1\t{\"frame\": [\"odd length\"]}\n");
  EXPECT_FALSE(sender.PauseEnd());
  EXPECT_EQ(sender.Next(now), "a=2");
  EXPECT_EQ(sender.Status().depth, 2);
}

// After a power cut the frames shared in the last moments may go out again, never more.
TEST_F(SenderFixture, FramesThatLeftAreSyncedEverySoOften) {
  EXPECT_EQ(sender.Next(now), "a=1");
  EXPECT_FALSE(sender.Answered({201, "", "", ""}, now + kSentSyncEvery));  // first: synced
  EXPECT_EQ(sender.Next(now), "a=2");
  EXPECT_FALSE(sender.Answered({201, "", "", ""}, now + kSentSyncEvery + 1ms));
  folder.PowerCut(0);
  ShareQueue after(folder);
  ASSERT_FALSE(after.Open());
  EXPECT_EQ(after.Front(), "a=2");
}

TEST_F(SenderFixture, RejectedFileThatCannotBeWrittenKeepsTheFrame) {
  EXPECT_EQ(sender.Next(now), "a=1");
  folder.append_error = EACCES;
  EXPECT_EQ(sender.Answered({404, "", "", ""}, now),
            "cannot write /q/sids-rejected.txt: Permission denied");
  EXPECT_EQ(sender.Status().depth, 3);
  EXPECT_TRUE(sender.PauseEnd());
}

}  // namespace
}  // namespace zavaz3
