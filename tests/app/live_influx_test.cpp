// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/command/LiveRun.h"
#include "http/InfluxUploader.h"
#include "influx/InfluxQueue.h"
#include "support/HandFedSource.h"
#include "support/LiveFrames.h"
#include "support/QueueJournal.h"
#include "support/TempFolder.h"
#include "web/LiveFeed.h"

namespace zavaz3 {
namespace {

using testing::Framed;
using testing::HandFedSource;
using testing::LiveFrame;
using testing::QueueJournalLines;
using testing::TempFolder;

// The lines of every whole entry of the queue file, one text per entry, as a killed program
// leaves it.
std::vector<std::string> QueuedEntries(const std::string& journal) {
  std::vector<std::string> entries;
  for (const std::string& line : QueueJournalLines(journal)) {
    std::string text;
    InfluxEntryLinesAppend(text, std::string_view(line).substr(9));
    entries.push_back(text);
  }
  return entries;
}

// `zavaz3 live --influx` on a link the test feeds by hand, with limits that the mission counter
// passes from its fourth record on, posting to a server that refuses connections: every record
// stays queued.
class LiveInflux : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(influx.Open());
    const LimitsParse limits = LimitsParseText("[Mission Counter]\nwarning = 0 .. 2\n", "l.ini");
    ASSERT_TRUE(limits.errors.empty());
    run.AlarmsUse(limits.table);
    run.InfluxUse(influx);
    run.FeedUse(feed);
    ASSERT_TRUE(run.Open());
    source.Connect();
  }

  int argc = 1;
  char name[16] = "live_influx";
  char* argv[2] = {name, nullptr};
  QCoreApplication app{argc, argv};
  TempFolder dir;
  InfluxUploader influx{dir.Path(), "http://127.0.0.1:1/write?db=zavaz3", "", "test"};
  LiveFeed feed{{}, '.', 1};
  std::ostringstream out;
  std::ostringstream err;
  CommandIo io{out, err, '.'};
  const LiveOptions options;
  HandFedSource source;
  LiveRun run{io, options, dir.Path(), source};
};

// Once a read is handled every record it completed is in the queue file, one entry each in the
// order received, with the line of the alarm change it caused; none of a later read.
TEST_F(LiveInflux, EachRecordIsQueuedWithItsAlarmChanges) {
  int sent = 0;
  for (const int frames : {1, 5, 200}) {  // the counter stays below 256
    QByteArray bytes;
    for (int k = 0; k < frames; ++k) bytes += Framed(LiveFrame(sent++));
    emit source.DataArrived(bytes);
    const std::vector<std::string> entries = QueuedEntries(TempFolder::Read(influx.QueuePath()));
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(sent));
    for (int n = 0; n < sent; ++n) {
      const std::string& entry = entries[static_cast<std::size_t>(n)];
      EXPECT_TRUE(entry.starts_with("zavaz3,source=modem,station=")) << entry;
      EXPECT_NE(entry.find(",mission_counter=" + std::to_string(n) + ","), std::string::npos)
          << entry;
      const std::size_t alarm = entry.find("\nzavaz3_alarm,parameter=mission_counter,");
      EXPECT_EQ(alarm != std::string::npos, n == 3) << entry;
      if (n == 3) {
        EXPECT_NE(entry.find("level=\"warning\",value=3,", alarm), std::string::npos) << entry;
      }
    }
  }
  EXPECT_EQ(influx.Status().depth, sent);
  // The page's last record event carries the queue as its read left it.
  const auto events = feed.EventsAfter(0, 0);
  ASSERT_FALSE(events.empty());
  const std::string& last = *events.back().text;
  const auto json = nlohmann::json::parse(last.substr(last.find("data: ") + 6));
  EXPECT_EQ(json["record"]["number"], sent);
  EXPECT_EQ(json["influx"]["depth"], sent);
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace zavaz3
