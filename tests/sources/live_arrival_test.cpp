// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/LiveArrival.h"

#include <gtest/gtest.h>

#include "core/FieldReaders.h"
#include "core/TelemetryDecoder.h"
#include "sources/FileLoad.h"
#include "sources/Kiss.h"
#include "support/FixedClock.h"
#include "support/Hex.h"
#include "support/LiveBytes.h"
#include "support/RecordingHooks.h"
#include "support/TempFolder.h"

namespace zavaz3 {
namespace {

using testing::Bytes;
using testing::ByteVector;
using testing::Escaped;
using testing::Framed;
using testing::Join;
using testing::LivePayload;

std::string HexOf(const ByteVector& bytes) {
  std::string hex;
  AppendHex(hex, bytes.data(), bytes.size());
  return hex;
}

class LiveArrivalTest : public ::testing::Test {
 protected:
  LiveArrivalTest() { state.picture_path = (picture_folder.Path() / "image.jpg").string(); }

  // The window names the daily files after the record its panel shows; here that is record 1.
  LiveArrival Arrive(const ByteVector& bytes) {
    return LiveArrivalHandle(state, hooks, link, bytes, [this](const RecordStore& records) {
      labels_asked.push_back(records.Count());
      return RecordSourceLabel(records.Slot(1));
    });
  }
  std::filesystem::path Daily(const char* date = "2022-08-22") const {
    return link.capture_folder / (std::string(date) + "_VI0VEZ (ZAVAZ3).kss");
  }
  std::string DailyBytes(const char* date = "2022-08-22") const {
    return testing::TempFolder::Read(Daily(date).string());
  }

  SessionState state;
  testing::RecordingHooks hooks;
  testing::FixedClock clock;
  testing::TempFolder folder;
  testing::TempFolder picture_folder;  // a file load rebuilds the picture; keep it out of the way
  LiveLink link{&clock, folder.Path(), KissByteStream(FrameOrigin::Tcp)};
  std::vector<int> labels_asked;  // the record count each time the label was asked
};

TEST_F(LiveArrivalTest, AFrameIsDecodedIntoTheNextRecordAndCaptured) {
  state.frame[0] = 0x77;
  const ByteVector frame = Escaped(LivePayload(258), 0x05);
  const LiveArrival arrival = Arrive(Framed(frame));

  const std::string hex = HexOf(LivePayload(258));
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{
                             "MonitorAppend 2022-08-22 12:00:00.250 | " + hex + "\r\n",
                             "NavigatorSetMax 1",
                         }))
      << "the rest is the front end's to show";
  EXPECT_EQ(state.frame[0], 0x77) << "index 0 is not written";
  EXPECT_EQ(state.frame[101], LivePayload(258)[100]);
  EXPECT_EQ(state.frame_hex, hex);
  ASSERT_EQ(state.records.Count(), 1);
  EXPECT_EQ(state.records.Slot(1).values[1], 258);
  EXPECT_EQ(state.records.Slot(1).timestamp, "2022-08-22 12:00:00.250");

  ASSERT_EQ(arrival.frames.size(), 1u);
  EXPECT_EQ(arrival.frames[0].record, 1);
  EXPECT_EQ(arrival.capture_path, Daily());
  EXPECT_EQ(arrival.frames[0].capture.byte_count, frame.size() + 2);
  EXPECT_EQ(arrival.frames[0].capture.failure, std::nullopt);
  EXPECT_TRUE(arrival.AnyDecoded());
  EXPECT_FALSE(arrival.AnyRefused());
  EXPECT_EQ(DailyBytes(), testing::Text(Framed(frame)));
}

// The label is asked once, after all frames are decoded: the first frames on an empty store are
// captured under the label of record 1.
TEST_F(LiveArrivalTest, JoinedFramesAreDecodedInOrderThenCapturedUnderOneLabel) {
  const ByteVector a = Escaped(LivePayload(1));
  const ByteVector b = Escaped(LivePayload(2), 0x10);
  const LiveArrival arrival = Arrive(Join(
      {Framed(a), Bytes("C0 FF FF DB C0"), testing::TimestampFramed(0), Framed(b), Framed(a)}));
  ASSERT_EQ(arrival.frames.size(), 3u);
  EXPECT_EQ(labels_asked, std::vector<int>{3});
  for (int k = 0; k < 3; ++k) EXPECT_EQ(arrival.frames[k].record, k + 1);
  EXPECT_EQ(state.records.Slot(2).values[1], 2);
  EXPECT_EQ(hooks.Calls("MonitorAppend").size(), 3u);
  EXPECT_EQ(DailyBytes(), testing::Text(Join({Framed(a), Framed(b), Framed(a)})))
      << "neither the garbage nor the KISS timestamp";
}

TEST_F(LiveArrivalTest, AnArrivalWithoutFramesTouchesNothing) {
  const LiveArrival arrival = Arrive(Join({Bytes("C0 C0 00 11 C0"), testing::TimestampFramed(0)}));
  EXPECT_TRUE(arrival.frames.empty());
  EXPECT_TRUE(labels_asked.empty());
  EXPECT_TRUE(hooks.calls.empty());
  EXPECT_EQ(state.records.Count(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST_F(LiveArrivalTest, FramesOnBothSidesOfUtcMidnightGoToTwoFiles) {
  clock.local = {2022, 8, 22, 23, 59, 59, 900};
  Arrive(Framed(Escaped(LivePayload(1))));
  clock.local = {2022, 8, 23, 0, 0, 0, 100};
  Arrive(Framed(Escaped(LivePayload(2))));
  EXPECT_EQ(DailyBytes("2022-08-22"), testing::Text(Framed(Escaped(LivePayload(1)))));
  EXPECT_EQ(DailyBytes("2022-08-23"), testing::Text(Framed(Escaped(LivePayload(2)))));
  EXPECT_EQ(state.records.Slot(2).timestamp, "2022-08-23 00:00:00.100");
}

TEST_F(LiveArrivalTest, AnUnwritableCaptureFileStillDecodesAndSaysWhy) {
  link.capture_folder = folder.Path() / "missing";
  const LiveArrival arrival = Arrive(Framed(Escaped(LivePayload(1))));
  EXPECT_EQ(state.records.Count(), 1);
  ASSERT_EQ(arrival.frames.size(), 1u);
  EXPECT_EQ(arrival.frames[0].record, 1);
  EXPECT_EQ(arrival.capture_path, Daily());
  EXPECT_EQ(arrival.frames[0].capture.failure, "No such file or directory");
}

// Past the record limit a frame is refused without a word: the front end tells the limit.
TEST_F(LiveArrivalTest, AFramePastTheRecordLimitIsRefusedButCaptured) {
  const ByteVector earlier = LivePayload(7);
  std::copy(earlier.begin(), earlier.end(), state.frame.begin() + 1);
  NullDisplayHooks quiet;
  for (int n = 0; n < RecordStore::kMaxRecords - 1; ++n) DecodeTelemetryFrame(state, quiet);
  const ByteVector a = Escaped(LivePayload(8));
  const ByteVector b = Escaped(LivePayload(9));
  const LiveArrival arrival = Arrive(Join({Framed(a), Framed(b)}));
  EXPECT_EQ(state.records.Count(), RecordStore::kMaxRecords);
  ASSERT_EQ(arrival.frames.size(), 2u);
  EXPECT_EQ(arrival.frames[0].record, RecordStore::kMaxRecords);
  EXPECT_EQ(arrival.frames[1].record, std::nullopt);
  EXPECT_TRUE(arrival.AnyDecoded());
  EXPECT_TRUE(arrival.AnyRefused());
  EXPECT_EQ(hooks.Calls("MonitorAppend").size(), 1u);
  EXPECT_TRUE(hooks.Calls("StatusSet").empty());
  EXPECT_EQ(DailyBytes(), testing::Text(Join({Framed(a), Framed(b)})));
}

// A live frame that arrives between two steps of a KISS file load takes the next record number,
// and its arrival time becomes the timestamp of the file's frames after it.
TEST_F(LiveArrivalTest, LiveFrameDuringAFileLoadTakesTheNextRecord) {
  ByteVector telemetry(36);
  const std::string_view marks = "VI0VEZZAVAZ3";
  std::copy(marks.begin(), marks.end(), telemetry.begin() + 7);
  const ByteVector file_timestamp = Bytes("09 00 00 01 82 C5 6C 86 00");  // 2022-08-22 12:00:00
  const ByteVector capture =
      Join({Framed(file_timestamp), Framed(telemetry), Framed(telemetry), Framed(telemetry)});
  clock.local = {2022, 8, 22, 13, 14, 15, 678};
  LoadOptions options;
  options.open = [&](const std::filesystem::path&) {
    return OpenedInput{std::make_unique<MemoryByteReader>(capture), {}};
  };
  options.piece_size = 11 + 38;  // the first step reads the timestamp and one telemetry frame
  FileLoad load(state, hooks, {{"capture.kss", InputKind::Kiss}}, options);
  int steps = 0;
  LoadRun(load, [&](const LoadStep&) {
    if (++steps == 2) Arrive(Framed(Escaped(LivePayload(5))));
  });

  ASSERT_EQ(state.records.Count(), 4);
  EXPECT_EQ(state.records.Slot(1).timestamp, "2022-08-22 12:00:00");
  EXPECT_EQ(state.records.Slot(2).values[1], 5);
  EXPECT_EQ(state.records.Slot(2).timestamp, "2022-08-22 13:14:15.678");
  EXPECT_EQ(state.records.Slot(3).timestamp, "2022-08-22 13:14:15.678");
  EXPECT_EQ(state.records.Slot(4).timestamp, "2022-08-22 13:14:15.678");
  EXPECT_EQ(DailyBytes(), testing::Text(Framed(Escaped(LivePayload(5)))));
}

}  // namespace
}  // namespace zavaz3
