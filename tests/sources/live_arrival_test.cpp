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
  // A frame's entry in a daily file: a timestamp frame of the moment, then the frame as received.
  static ByteVector Entry(std::int64_t unix_ms, const ByteVector& frame) {
    return Join({testing::TimestampFramed(unix_ms), frame, Bytes("C0")});
  }
  // 2022-08-22 12:00:00, the second of the clock's 12:00:00.250
  static constexpr std::int64_t kNoon = 1661169600000;

  SessionState state;
  testing::RecordingHooks hooks;
  testing::FixedClock clock;
  testing::TempFolder folder;
  testing::TempFolder picture_folder;  // a file load rebuilds the picture; keep it out of the way
  LiveLink link{&clock, folder.Path(), KissByteStream(FrameOrigin::Tcp)};
  std::vector<int> labels_asked;  // the record count each time the label was asked
};

TEST_F(LiveArrivalTest, AFrameIsDecodedIntoTheNextRecordAndCaptured) {
  link.frame.bytes[0] = 0x77;
  const ByteVector frame = Escaped(LivePayload(258), 0x05);
  const LiveArrival arrival = Arrive(Framed(frame));

  const std::string hex = HexOf(LivePayload(258));
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{
                             "MonitorAppend 2022-08-22 12:00:00.250 | " + hex + "\r\n",
                             "NavigatorSetMax 1",
                         }))
      << "the rest is the front end's to show";
  EXPECT_EQ(link.frame.bytes[0], 0x77) << "index 0 is not written";
  EXPECT_EQ(link.frame.bytes[101], LivePayload(258)[100]);
  EXPECT_EQ(link.frame.hex, hex);
  ASSERT_EQ(state.records.Count(), 1);
  EXPECT_EQ(state.records.Slot(1).values[1], 258);
  EXPECT_EQ(state.records.Slot(1).timestamp, "2022-08-22 12:00:00.250");

  ASSERT_EQ(arrival.frames.size(), 1u);
  EXPECT_EQ(arrival.frames[0].record, 1);
  EXPECT_EQ(arrival.capture_path, Daily());
  EXPECT_EQ(arrival.frames[0].capture.byte_count, Entry(kNoon, frame).size());
  EXPECT_EQ(arrival.frames[0].capture.failure, std::nullopt);
  EXPECT_TRUE(arrival.AnyDecoded());
  EXPECT_FALSE(arrival.AnyRefused());
  EXPECT_EQ(DailyBytes(), testing::Text(Entry(kNoon, frame)));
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
  // Frame b came with the modem's own stamp (0): it keeps it; a and a go with their arrival.
  EXPECT_EQ(DailyBytes(), testing::Text(Join({Entry(kNoon, a), Entry(0, b), Entry(kNoon, a)})))
      << "not the garbage";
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
  clock.utc = {2022, 8, 22, 23, 59, 59, 900};
  Arrive(Framed(Escaped(LivePayload(1))));
  clock.utc = {2022, 8, 23, 0, 0, 0, 100};
  Arrive(Framed(Escaped(LivePayload(2))));
  EXPECT_EQ(DailyBytes("2022-08-22"), testing::Text(Entry(1661212799000, Escaped(LivePayload(1)))));
  EXPECT_EQ(DailyBytes("2022-08-23"), testing::Text(Entry(1661212800000, Escaped(LivePayload(2)))));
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
  FrameState before;
  std::copy(earlier.begin(), earlier.end(), before.bytes.begin() + 1);
  NullDisplayHooks quiet;
  for (int n = 0; n < RecordStore::kMaxRecords - 1; ++n) DecodeTelemetryFrame(state, before, quiet);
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
  EXPECT_EQ(DailyBytes(), testing::Text(Join({Entry(kNoon, a), Entry(kNoon, b)})));
}

// A capture of every kind of frame the file road reads: timestamps (numeric and text), 36-byte
// telemetry frames, an image block, a live frame as the daily files keep it (102 bytes), frames
// before the first timestamp.
ByteVector MixedCapture() {
  const auto telemetry = [](int n) {
    ByteVector frame(36);
    const std::string_view marks = "VI0VEZZAVAZ3";
    std::copy(marks.begin(), marks.end(), frame.begin() + 7);
    frame[6] = static_cast<std::uint8_t>(n);
    frame[19] = static_cast<std::uint8_t>(0xC0 + n);  // escaped in the capture
    return Escaped(ByteVector(frame.begin() + 1, frame.end()));
  };
  ByteVector image = Bytes("00 01 C1 05 00 00 02 15");
  image.resize(36, 0x5A);
  const std::string text_stamp = "rx at 2022-08-22 14:00:01.500 UTC";
  ByteVector text_frame(1 + text_stamp.size(), kTimestampCommand);
  std::copy(text_stamp.begin(), text_stamp.end(), text_frame.begin() + 1);
  return Join({Framed(telemetry(1)), testing::TimestampFramed(1661169600000), Framed(telemetry(2)),
               Framed(telemetry(3)), Framed(image), testing::TimestampFramed(1661176800000),
               Framed(Escaped(LivePayload(4))), Framed(text_frame), Framed(telemetry(5)),
               Framed(telemetry(6))});
}

// A live frame between every two steps of a load (each a few bytes of the capture) takes the next
// record number where it arrives, and the file's records are those of the file read alone: the
// same values and the file's own times, never a live frame's.
TEST_F(LiveArrivalTest, LiveFramesBetweenTheStepsOfALoadLeaveItsRecordsAlone) {
  const ByteVector capture = MixedCapture();
  LoadOptions options;
  options.open = [&](const std::filesystem::path&) {
    return OpenedInput{std::make_unique<MemoryByteReader>(capture), {}};
  };
  options.piece_size = 5;
  std::vector<TelemetryRecord> alone;
  {
    SessionState quiet_state;
    quiet_state.picture_path = state.picture_path;
    NullDisplayHooks quiet;
    FileLoad load(quiet_state, quiet, {{"capture.kss", InputKind::Kiss}}, options);
    LoadRun(load);
    for (int n = 1; n <= quiet_state.records.Count(); ++n) {
      alone.push_back(quiet_state.records.Slot(n));
    }
  }
  ASSERT_EQ(alone.size(), 6u);
  EXPECT_EQ(alone[0].timestamp, "");
  EXPECT_EQ(alone[3].timestamp, "2022-08-22 14:00:00") << "the 102-byte frame";
  EXPECT_EQ(alone[3].values[1], 4);
  EXPECT_EQ(alone[5].timestamp, "2022-08-22 14:00:01.500 UTC");

  clock.utc = {2022, 8, 22, 13, 14, 15, 678};
  FileLoad load(state, hooks, {{"capture.kss", InputKind::Kiss}}, options);
  std::vector<int> live_records;
  int live = 1000;
  LoadRun(load, [&](const LoadStep&) {
    const int before = state.records.Count();
    const LiveArrival arrival = Arrive(Framed(Escaped(LivePayload(++live))));
    ASSERT_EQ(arrival.frames.size(), 1u);
    EXPECT_EQ(arrival.frames[0].record, before + 1);
    live_records.push_back(before + 1);
  });
  ASSERT_GT(live_records.size(), capture.size() / 5);
  std::vector<TelemetryRecord> of_the_file;
  for (int n = 1, k = 0; n <= state.records.Count(); ++n) {
    if (k < static_cast<int>(live_records.size()) && live_records[k] == n) {
      EXPECT_EQ(state.records.Slot(n).timestamp, "2022-08-22 13:14:15.678");
      EXPECT_EQ(state.records.Slot(n).values[1], 1001 + k);
      ++k;
    } else {
      of_the_file.push_back(state.records.Slot(n));
    }
  }
  ASSERT_EQ(of_the_file.size(), alone.size());
  for (std::size_t k = 0; k < alone.size(); ++k) {
    EXPECT_EQ(of_the_file[k].timestamp, alone[k].timestamp) << k;
    EXPECT_EQ(of_the_file[k].values, alone[k].values) << k;
    EXPECT_EQ(of_the_file[k].source_call, alone[k].source_call) << k;
  }
}

// What the live road writes into its daily file, the file road reads back: the same records and
// values, and the same times to the second, also late in a second (a stamp read back is rounded
// to the nearest second).
TEST_F(LiveArrivalTest, ADailyCaptureReadsBackAsTheLiveRecords) {
  const int kFrames = 5;
  for (int n = 1; n <= kFrames; ++n) {
    clock.utc = {2022, 8, 22, 12, 0, n, 750};
    // A frame with the modem's own stamp is stamped with it in the file.
    Arrive(n == 3 ? Join({testing::TimestampFramed(1661169600000 + 3999),
                          Framed(Escaped(LivePayload(n)))})
                  : Framed(Escaped(LivePayload(n))));
  }
  ASSERT_EQ(state.records.Count(), kFrames);
  SessionState read;
  read.picture_path = state.picture_path;
  NullDisplayHooks quiet;
  FileLoad load(read, quiet, {{Daily().string(), InputKind::Kiss}});
  LoadRun(load);
  ASSERT_EQ(read.records.Count(), kFrames);
  for (int n = 1; n <= kFrames; ++n) {
    EXPECT_EQ(read.records.Slot(n).values, state.records.Slot(n).values) << n;
    EXPECT_EQ(read.records.Slot(n).source_call, "VI0VEZ") << n;
    EXPECT_EQ(read.records.Slot(n).timestamp, state.records.Slot(n).timestamp.substr(0, 19)) << n;
  }
}

}  // namespace
}  // namespace zavaz3
