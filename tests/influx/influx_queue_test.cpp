// SPDX-License-Identifier: GPL-3.0-or-later
#include "influx/InfluxQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "share/SidsForm.h"
#include "support/FakeQueueFolder.h"

namespace zavaz3 {
namespace {

using namespace std::chrono;
using testing::FakeQueueFolder;

// Any text comes back whole from an entry, which never holds a newline.
TEST(InfluxEntry, LinesComeBackWhole) {
  const struct {
    const char* name;
    std::string lines;
    std::size_t count;
  } cases[] = {
      {"one line", "m a=1 5\n", 1},
      {"a record and its alarm changes", "m a=1 5\nm_alarm level=\"ok\" 5\nm_alarm x=2 5\n", 3},
      {"escape bytes inside", "m a=\"\x1B\"\nm b=\"\x1Bn\x1B\x1B\" 5\n", 2},
      {"backslashes and quotes", "m,t=a\\ b s=\"\\\"\\\\\" 5\n", 1},
      {"an empty line between", "m a=1\n\nm a=2\n", 3},
  };
  for (const auto& c : cases) {
    std::string entry;
    InfluxEntryAppend(entry, c.lines);
    EXPECT_EQ(entry.find('\n'), std::string::npos) << c.name;
    std::string back;
    EXPECT_EQ(InfluxEntryLinesAppend(back, entry), c.count) << c.name;
    EXPECT_EQ(back, c.lines) << c.name;
  }
  // Our own lines hold no escape byte: the entry is the lines as they are.
  std::string entry;
  InfluxEntryAppend(entry, "m a=1 5\nm b=2 5\n");
  EXPECT_EQ(entry, "m a=1 5\x1Bnm b=2 5");
}

TEST(InfluxEntry, ARecordWithItsAlarmChanges) {
  const LimitsParse parse = LimitsParseText("[Battery Volt]\nwarning = 3.5 .. 4.25\n", "l.ini");
  ASSERT_TRUE(parse.errors.empty());
  TelemetryRecord record;
  record.values[ParameterIndex("Battery Volt")] = 3.4;
  const AlarmEvent change{1, "", ParameterIndex("Battery Volt"), 3.4, AlarmLevel::Warning};
  // A station whose name holds a newline and an escape byte: neither reaches a line.
  const std::string station = "VI0VEZ\n\x1B";
  InfluxLines points;
  std::string entry, scratch;
  ASSERT_TRUE(InfluxRecordEntry(entry, scratch, points, 1000, record, InfluxSource::Modem, station,
                                std::span(&change, 1), &parse.table));
  EXPECT_EQ(entry.find_first_of("\n"), std::string::npos);
  std::string lines;
  EXPECT_EQ(InfluxEntryLinesAppend(lines, entry), 2u);
  InfluxLines again;
  std::string expected;
  again.RecordAppend(expected, 1000, record.values, InfluxSource::Modem, station);
  again.AlarmAppend(expected, 1000, change, parse.table, InfluxSource::Modem, station);
  EXPECT_EQ(lines, expected);
  EXPECT_NE(lines.find("zavaz3_alarm,parameter=battery_volt,source=modem"), std::string::npos);
  // Without limits, only the record's line.
  ASSERT_TRUE(InfluxRecordEntry(entry, scratch, points, 2000, record, InfluxSource::Modem, "A",
                                std::span(&change, 1), nullptr));
  EXPECT_EQ(entry.find('\x1B'), std::string::npos);
  // A record that makes no point makes no entry.
  TelemetryRecord none;
  none.values.fill(std::numeric_limits<double>::quiet_NaN());
  EXPECT_FALSE(
      InfluxRecordEntry(entry, scratch, points, 3000, none, InfluxSource::Modem, "A", {}, nullptr));
  EXPECT_EQ(entry, "");
}

TEST(InfluxUrlValid, HttpOrHttpsAndMore) {
  const std::pair<const char*, bool> cases[] = {
      {"http://h:8086/write?db=z", true}, {"https://h/write?db=z", true}, {"http://", false},
      {"HTTP://h/write", false},          {"h:8086/write", false},        {"", false},
  };
  for (const auto& [url, valid] : cases) EXPECT_EQ(InfluxUrlValid(url), valid) << url;
}

// Runs the sync tasks due, as the uploader's sync thread would.
void SyncsRun(ShareSender& sender, ShareTime now) {
  while (const std::function<int()> task = sender.SyncTask(now.steady)) {
    ASSERT_FALSE(sender.SyncEnded(task(), now));
  }
}

// The InfluxDB queue with records added: entry n is "p n=<n> <n>", record 1 with an alarm line.
struct InfluxSenderFixture : ::testing::Test {
  void SetUp() override { ASSERT_FALSE(queue.Open()); }

  void Add(int records) {
    for (int k = 0; k < records; ++k, ++added) {
      std::string lines = "p n=" + std::to_string(added) + " " + std::to_string(added) + "\n";
      if (added == 1 || added == alarm_at) lines += "p_alarm level=\"warning\" 1\n";
      std::string entry;
      InfluxEntryAppend(entry, lines);
      queue.Add(entry);
    }
    ASSERT_FALSE(queue.Commit());
    ASSERT_FALSE(queue.Sync());
  }
  ShareTime At(milliseconds after) const { return {wall + after, steady + after}; }

  FakeQueueFolder folder;
  ShareQueue queue{folder, kInfluxQueueNames};
  ShareSender sender{queue, folder, [] { return 0.0; }, kInfluxSendRules};
  int added = 0;
  int alarm_at = 1;  // another record with an alarm line besides the second
  system_clock::time_point wall = sys_days(2024y / 3 / 10);
  steady_clock::time_point steady = steady_clock::time_point{} + 1h;
};

constexpr std::string_view kFirstThree = "p n=0 0\np n=1 1\np_alarm level=\"warning\" 1\np n=2 2\n";

// What waits goes in one request once the oldest has waited a second, or at once when it fills
// a request of 5,000 lines; no request passes 5,000 lines, and an entry stays whole.
TEST_F(InfluxSenderFixture, BatchesOfASecondOrFiveThousandLines) {
  Add(3);
  EXPECT_FALSE(sender.Next(steady));
  EXPECT_EQ(sender.Due(), steady + 1s);
  Add(1);  // comes during the wait: goes with it
  EXPECT_FALSE(sender.Next(steady + 999ms));
  const std::optional<std::string> body = sender.Next(steady + 1s);
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, std::string(kFirstThree) + "p n=3 3\n");
  EXPECT_FALSE(sender.Next(steady + 1s)) << "one request at a time";
  EXPECT_FALSE(sender.Answered({204, "", "", ""}, At(1s)));
  EXPECT_EQ(sender.Status().depth, 0);
  EXPECT_EQ(sender.Status().last_answer, "204");

  // A burst: full requests go at once, and what is left once the oldest waited a second. The
  // 5,000th record brings an alarm line: it waits for the second request.
  alarm_at = 4 + 4999;
  Add(4999 + 4999 + 10);
  std::vector<std::size_t> sizes;
  milliseconds after = 2s;
  while (true) {
    std::optional<std::string> next = sender.Next(steady + after);
    if (!next) {
      if (!sender.Due() || *sender.Due() <= steady + after) break;
      after = duration_cast<milliseconds>(*sender.Due() - steady);
      sizes.push_back(0);  // a hold
      continue;
    }
    sizes.push_back(static_cast<std::size_t>(std::count(next->begin(), next->end(), '\n')));
    EXPECT_FALSE(sender.Answered({204, "", "", ""}, At(after)));
    SyncsRun(sender, At(after));
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{4999, 5000, 0, 10})) << "then a hold of a second";
  EXPECT_EQ(after, 3s);
  EXPECT_EQ(sender.Status().depth, 0);
}

// Each answer as the write API gives it: what leaves, what is put aside, what pauses and what
// is told.
TEST_F(InfluxSenderFixture, AnswersAsATable) {
  struct Row {
    const char* name;
    ShareAnswer answer;
    std::int64_t depth_after;        // records still queued
    std::optional<seconds> pause;    // the pause that follows
    bool told;                       // FaultNew
    const char* rejected = nullptr;  // what the rejected file holds then, after "# <time> "
  };
  const Row rows[] = {
      {"no answer", {0, "Connection refused", "", ""}, 3, 5s, false},
      {"overloaded, with Retry-After", {503, "", "7", ""}, 3, 7s, false},
      {"too many requests", {429, "", "", ""}, 3, 20s, false},
      {"written", {204, "", "", ""}, 0, std::nullopt, false},
      {"missing database",
       {404, "", "", "{\"error\":\"database not found: \\\"z\\\"\"}"},
       3,
       5s,
       true},
      {"the same again: not told",
       {404, "", "", "{\"error\":\"database not found: \\\"z\\\"\"}"},
       3,
       10s,
       false},
      {"a refused token", {401, "", "", "{\"error\":\"authorization failed\"}"}, 3, 20s, true},
      {"a wrong path: another answer", {404, "", "", "404 page not found"}, 3, 40s, true},
      {"written after mending", {204, "", "", ""}, 0, std::nullopt, false},
      {"the setup breaks again: told again", {404, "", "", "404 page not found"}, 3, 5s, true},
      {"a point refused",
       {400, "", "", "{\"error\":\"partial write: field type conflict: input field \\\"n\\\"\"}"},
       0,
       std::nullopt,
       false,
       "400 {\"error\":\"partial write: field type conflict: input "
       "field \\\"n\\\"\"}\np n=0 0\np n=1 1\np_alarm level=\"warning\" 1\np n=2 2\n"},
  };
  milliseconds after{0};
  std::string rejected;
  for (const Row& row : rows) {
    if (sender.Status().depth == 0) {
      added = 0;
      Add(3);
      EXPECT_FALSE(sender.Next(steady + after)) << row.name;
      after += 1s;  // the hold for a fuller batch
    }
    const std::optional<std::string> body = sender.Next(steady + after);
    ASSERT_EQ(body, kFirstThree) << row.name;
    EXPECT_FALSE(sender.Answered(row.answer, At(after))) << row.name;
    EXPECT_EQ(sender.FaultNew(), row.told) << row.name;
    SyncsRun(sender, At(after));
    EXPECT_EQ(sender.Status().depth, row.depth_after) << row.name;
    if (row.pause) {
      EXPECT_EQ(sender.PauseEnd(), steady + after + *row.pause) << row.name;
      EXPECT_FALSE(sender.Next(steady + after + *row.pause - 1ms)) << row.name;
      after += *row.pause;
    } else {
      EXPECT_FALSE(sender.PauseEnd()) << row.name;
    }
    if (row.rejected) {
      rejected = "# " + SidsTimestampText(At(after).wall) + " " + row.rejected;
    }
    EXPECT_EQ(folder.Text("influx-rejected.txt"), rejected) << row.name;
  }
}

// A refused batch leaves only once its text in the rejected file is synced: a power cut before
// keeps it queued.
TEST_F(InfluxSenderFixture, ARefusedBatchLeavesOnceKeptAside) {
  Add(3);
  EXPECT_FALSE(sender.Next(steady));
  ASSERT_TRUE(sender.Next(steady + 1s));
  EXPECT_FALSE(
      sender.Answered({400, "", "", "unable to parse 'p n=': missing field value"}, At(1s)));
  EXPECT_FALSE(sender.Next(steady + 1s)) << "not before the text is synced";
  FakeQueueFolder cut = folder.Killed();
  cut.PowerCut(0);
  EXPECT_EQ(cut.Text("influx-rejected.txt"), "");
  ShareQueue after(cut, kInfluxQueueNames);
  ASSERT_FALSE(after.Open());
  EXPECT_EQ(after.Depth(), 3);

  SyncsRun(sender, At(1s));
  EXPECT_EQ(sender.Status().depth, 0);
  folder.PowerCut(0);
  EXPECT_TRUE(folder.Text("influx-rejected.txt").ends_with(kFirstThree));
  ShareQueue again(folder, kInfluxQueueNames);
  ASSERT_FALSE(again.Open());
  EXPECT_EQ(again.Depth(), 0);
}

// A day away, restarts and power cuts between: every record is written once the server is back,
// in order, and none twice but those of a batch whose answer was lost.
TEST(InfluxSenderRestarts, ADayAwayLosesNoRecord) {
  FakeQueueFolder folder;
  const ShareTime start{sys_days(2024y / 3 / 10), steady_clock::time_point{} + 1h};
  std::vector<std::string> written;
  int next = 0;
  for (int run = 0; run < 4; ++run) {
    ShareQueue queue(folder, kInfluxQueueNames);
    ShareSender sender(
        queue, folder, [] { return 0.5; }, kInfluxSendRules);
    ASSERT_FALSE(queue.Open()) << run;
    ShareTime now = start;
    for (int read = 0; read < 30; ++read) {
      for (int k = 0; k < 300; ++k, ++next) queue.Add("p n=" + std::to_string(next));
      ASSERT_FALSE(queue.Commit());
      SyncsRun(sender, now);
      now = {now.wall + 400ms, now.steady + 400ms};
      if (const auto body = sender.Next(now.steady)) {
        const bool back = run == 3;  // away for the first three runs
        if (back) {
          std::size_t at = 0;
          for (std::size_t nl; (nl = body->find('\n', at)) != std::string::npos; at = nl + 1) {
            written.push_back(body->substr(at, nl - at));
          }
        }
        ASSERT_FALSE(sender.Answered({back ? 204 : 0, back ? "" : "refused", "", ""}, now));
        SyncsRun(sender, now);
        if (sender.PauseEnd()) now.steady = *sender.PauseEnd();
      }
    }
    if (run == 1) {
      folder.PowerCut(5);
    } else if (run == 3) {
      while (const auto body = sender.Next(now.steady + 1h)) {
        std::size_t at = 0;
        for (std::size_t nl; (nl = body->find('\n', at)) != std::string::npos; at = nl + 1) {
          written.push_back(body->substr(at, nl - at));
        }
        ASSERT_FALSE(sender.Answered({204, "", "", ""}, now));
        SyncsRun(sender, now);
      }
      EXPECT_EQ(queue.Depth(), 0);
    }
  }
  ASSERT_EQ(written.size(), static_cast<std::size_t>(next));
  for (int n = 0; n < next; ++n) {
    ASSERT_EQ(written[static_cast<std::size_t>(n)], "p n=" + std::to_string(n));
  }
}

}  // namespace
}  // namespace zavaz3
