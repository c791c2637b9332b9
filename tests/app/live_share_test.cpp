// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "app/command/LiveRun.h"
#include "core/FieldReaders.h"
#include "http/SidsUploader.h"
#include "share/ShareQueue.h"
#include "support/HandFedSource.h"
#include "support/LiveFrames.h"
#include "support/QueueJournal.h"
#include "support/TempFolder.h"

namespace zavaz3 {
namespace {

using testing::Framed;
using testing::HandFedSource;
using testing::LiveFrame;
using testing::QueueJournalLines;
using testing::TempFolder;

// The frame hex of every whole line of the queue file, as a killed program leaves it.
std::vector<std::string> QueuedFrames(const std::string& journal) {
  std::vector<std::string> frames;
  for (const std::string& line : QueueJournalLines(journal)) {
    const std::size_t at = line.find("&frame=");
    if (at == std::string::npos) continue;
    const std::size_t end = line.find('&', at + 1);
    frames.push_back(line.substr(at + 7, end - at - 7));
  }
  return frames;
}

std::string PayloadHex(int n) {
  const QByteArray framed = LiveFrame(n);
  std::vector<std::uint8_t> payload;
  for (qsizetype k = 1; k < framed.size(); ++k) {  // after the command byte, unescaped
    const auto b = static_cast<std::uint8_t>(framed[k]);
    if (b == 0xDB) {
      payload.push_back(static_cast<std::uint8_t>(framed[++k]) == 0xDC ? 0xC0 : 0xDB);
    } else {
      payload.push_back(b);
    }
  }
  std::string hex;
  AppendHex(hex, payload.data(), payload.size());
  return hex;
}

// `zavaz3 live --share` on a link the test feeds by hand, sharing with a server that refuses
// connections: every frame stays queued.
class LiveShare : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(uploader.Open());
    ASSERT_TRUE(run.Open());
    source.Connect();
  }

  static StationSettings Station() {
    StationSettings station;
    station.callsign = "N0CALL";
    station.latitude = 48.1351;
    station.longitude = 11.582;
    station.norad_id = 99999;
    station.sids_url = "http://127.0.0.1:1/api/telemetry/";  // refused
    return station;
  }

  int argc = 1;
  char name[16] = "live_share_test";
  char* argv[2] = {name, nullptr};
  QCoreApplication app{argc, argv};
  TempFolder dir;
  SidsUploader uploader{dir.Path(), Station(), "test"};
  std::ostringstream out;
  std::ostringstream err;
  CommandIo io{out, err, '.'};
  const LiveOptions options;
  HandFedSource source;
  LiveRun run{io, options, dir.Path(), source, &uploader};
};

// Reads of many frames (a frame cut between two reads among them): once a read is handled,
// every frame it completed is in the queue file, in the order received, and none of a later
// read.
TEST_F(LiveShare, EachReadIsQueuedWholeBeforeTheNext) {
  const int reads[] = {1, 40, 2, 600, 3};  // whole frames of each read
  std::vector<std::string> expected;
  QByteArray held;   // the end of a frame that the next read completes
  int complete = 0;  // frames whose last byte was handed over
  for (const int frames : reads) {
    QByteArray bytes = held;
    if (!held.isEmpty()) ++complete;
    for (int k = 0; k < frames; ++k) bytes += Framed(LiveFrame(complete++));
    const QByteArray cut = Framed(LiveFrame(complete));
    bytes += cut.left(cut.size() / 2);
    held = cut.mid(cut.size() / 2);
    while (static_cast<int>(expected.size()) < complete) {
      expected.push_back(PayloadHex(static_cast<int>(expected.size())));
    }
    emit source.DataArrived(bytes);
    ASSERT_EQ(QueuedFrames(TempFolder::Read(uploader.QueuePath())), expected) << frames;
  }
  EXPECT_EQ(uploader.Status().depth, static_cast<std::int64_t>(expected.size()));
}

// Reads that come while the queue is being synced go to the disk with the next sync, which
// starts as soon as that one ends: whenever no sync runs, no frame waits for one.
TEST_F(LiveShare, FramesThatCameDuringASyncAreSyncedNext) {
  int next = 0;
  for (int burst = 0; burst < 5; ++burst) {
    // Three reads in a row: the first starts a sync, the other two come while it runs.
    for (int read = 0; read < 3; ++read) emit source.DataArrived(Framed(LiveFrame(next++)));
    EXPECT_TRUE(uploader.Syncing());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (uploader.Syncing() && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ASSERT_FALSE(uploader.Syncing()) << "a sync did not end";
    EXPECT_FALSE(uploader.FramesUnsynced()) << burst;
  }
  EXPECT_EQ(uploader.Status().depth, next);
}

}  // namespace
}  // namespace zavaz3
