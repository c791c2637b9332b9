// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/KissByteStream.h"

#include <gtest/gtest.h>

#include <string>

#include "support/FixedClock.h"
#include "support/Hex.h"
#include "support/LiveBytes.h"

namespace zavaz3 {
namespace {

using testing::Bytes;
using testing::ByteVector;
using testing::Escaped;
using testing::Framed;
using testing::Join;
using testing::LivePayload;
using testing::TimestampFramed;

constexpr std::int64_t kNoon = 1661169600000;  // 2022-08-22 12:00:00.000 UTC

// Splits a byte sequence into one single-byte arrival per byte, the finest cut a reader can
// deliver.
std::vector<ByteVector> OneBytePerArrival(const ByteVector& bytes) {
  std::vector<ByteVector> arrivals;
  for (std::uint8_t b : bytes) arrivals.push_back({b});
  return arrivals;
}

// Renders an optional KISS stamp as timestamp text, or "none" when the frame had no stamp, so case
// tables compare plain strings.
std::string TextOf(const std::optional<std::chrono::system_clock::time_point>& moment) {
  return moment ? FrameTimestampText(*moment) : "none";
}

// The frames that the arrival completes.
std::vector<ReceivedFrame> Frames(KissByteStream& stream, const ByteVector& arrival,
                                  ClockSource& clock) {
  std::vector<ReceivedFrame> frames;
  // Only the telemetry callback is passed, so data frames that are not telemetry are not seen
  // here.
  stream.Arrived(arrival, clock, [&](const ReceivedFrame& frame) { frames.push_back(frame); });
  return frames;
}

class KissByteStreamTest : public ::testing::Test {
 protected:
  std::vector<ReceivedFrame> Arrive(const ByteVector& bytes) {
    return Frames(stream, bytes, clock);
  }

  testing::FixedClock clock;
  KissByteStream stream{FrameOrigin::Serial};
};

TEST(KissByteStream, TelemetryFramesComeOutOfAnyCutAndTheRestIsCounted) {
  struct Case {
    const char* name;
    std::vector<ByteVector> arrivals;
    std::vector<int> counters;  // mission counters of the frames given, in order
    // The first count is overlong frames, as the overlong case gives {1, 0}; the second takes
    // garbage, wrong lengths and lone bytes.
    StreamDrops drops;
  };
  const ByteVector a = Escaped(LivePayload(1));
  const ByteVector b = Escaped(LivePayload(2), 0x10);
  ByteVector longer = LivePayload(3);
  longer.push_back(0);
  ByteVector shorter = LivePayload(4);
  shorter.pop_back();
  const ByteVector framed_a = Framed(a);
  // Index of the first FESC in the framed frame; the escape-cut case ends its first arrival just
  // after it, leaving the escaped byte for the next arrival.
  const std::size_t fesc = std::find(framed_a.begin(), framed_a.end(), 0xDB) - framed_a.begin();
  // In the joined case the segment FF FF DB, the frame one byte too long and the one a byte short
  // are the three other drops; a lone command byte and a lone FESC make two.
  const Case cases[] = {
      {"framed", {Framed(a)}, {1}, {}},
      {"bare arrival before any FEND", {b}, {2}, {}},
      {"joined, with garbage and other lengths",
       {Join({Framed(a), Bytes("C0 FF FF DB C0"), Framed(Escaped(longer)), Framed(Escaped(shorter)),
              Framed(b)})},
       {1, 2},
       {0, 3}},
      {"a command byte alone, a FESC alone", {Join({Framed({0}), Framed({0xDB})})}, {}, {0, 2}},
      {"split byte by byte", OneBytePerArrival(Join({framed_a, Framed(b)})), {1, 2}, {}},
      {"escape cut at the end of an arrival",
       {{framed_a.begin(), framed_a.begin() + fesc + 1},
        {framed_a.begin() + fesc + 1, framed_a.end()}},
       {1},
       {}},
      {"overlong",
       {Join({Framed(ByteVector(kKissPendingLimit + 1, 0x42)), Framed(a)})},
       {1},
       {1, 0}},
      {"a KISS timestamp is neither telemetry nor dropped",
       {Join({TimestampFramed(kNoon), Framed(a)})},
       {1},
       {}},
      {"a timestamp command of another length is dropped", {Framed({9, 1, 2})}, {}, {0, 1}},
  };
  for (const Case& c : cases) {
    testing::FixedClock clock;
    KissByteStream stream(FrameOrigin::Tcp);
    std::vector<int> counters;
    for (const ByteVector& arrival : c.arrivals) {
      for (const ReceivedFrame& frame : Frames(stream, arrival, clock)) {
        // The mission counter is the big-endian pair at payload bytes 4 and 5, so 0x00 0x02 gives
        // 2.
        counters.push_back(frame.payload.at(4) << 8 | frame.payload.at(5));
      }
    }
    EXPECT_EQ(counters, c.counters) << c.name;
    EXPECT_EQ(stream.Drops(), c.drops) << c.name;
    // Every case ends on a FEND, so nothing may be left waiting, not even after an overlong frame.
    EXPECT_EQ(stream.Pending(), 0u) << c.name;
  }
}

TEST_F(KissByteStreamTest, AFrameKeepsItsBytesAsReceivedAndItsPayloadUnescaped) {
  const ByteVector frame = Escaped(LivePayload(258), 0x05);
  // This ensures at least one byte was escaped, so comparing bytes with payload tells the received
  // form from the unescaped one.
  ASSERT_GT(frame.size(), kLivePayloadLength + 1) << "escaped form longer than the payload";
  const std::vector<ReceivedFrame> frames = Arrive(Framed(frame));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].bytes, frame);
  // The payload has its escapes undone and equals the live payload that was escaped.
  EXPECT_EQ(ByteVector(frames[0].payload.begin(), frames[0].payload.end()), LivePayload(258));
  EXPECT_EQ(frames[0].origin, FrameOrigin::Serial);
}

TEST_F(KissByteStreamTest, ArrivalTimeIsTheClockAtTheArrivalThatCompletesTheFrame) {
  const ByteVector a = Framed(Escaped(LivePayload(1)));
  // The first piece arrives just before midnight; a frame stamped with this reading would fall on
  // the day before.
  clock.utc = {2022, 8, 22, 23, 59, 59, 900};
  EXPECT_TRUE(Arrive({a.begin(), a.begin() + 50}).empty());
  clock.utc = {2022, 8, 23, 0, 0, 0, 100};
  // The rest of the first frame and a whole second frame arrive together, so both complete under
  // the second reading.
  const std::vector<ReceivedFrame> frames = Arrive(Join({{a.begin() + 50, a.end()}, a}));
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(FrameTimestampText(frames[0].arrival), "2022-08-23 00:00:00.100");
  EXPECT_EQ(frames[1].arrival, frames[0].arrival) << "one reading for the arrival";
}

// A KISS timestamp stamps the frame right after it on the stream, also in a later arrival, and
// nothing else.
TEST_F(KissByteStreamTest, ATimestampStampsTheNextFrameOnly) {
  const ByteVector a = Framed(Escaped(LivePayload(1)));
  // A command byte with one payload byte, too short to keep, so it is dropped; the stamp before it
  // is spent on it and the next frame gets none.
  const ByteVector dropped = Framed({0x00, 0x01});
  // A timestamp whose value lies too far ahead to become a date, so it stamps nothing.
  const ByteVector out_of_range = Framed(Bytes("09 FF FF FF FF FF FF FF FF"));
  // 0xC0 adds 192 ms, which gives the .192 expected below.
  constexpr std::int64_t kWithFend = kNoon + 0xC0;  // its last byte is escaped
  struct Case {
    const char* name;
    std::vector<ByteVector> arrivals;
    std::vector<std::string> stamps;  // of the frames given, in order
  };
  const Case cases[] = {
      {"before the first of two frames",
       {Join({TimestampFramed(kNoon + 250), a, a})},
       {"2022-08-22 12:00:00.250", "none"}},
      {"in the arrival before, with an escape",
       {TimestampFramed(kWithFend), a},
       {"2022-08-22 12:00:00.192"}},
      {"before a frame that was dropped", {Join({TimestampFramed(kNoon), dropped, a})}, {"none"}},
      {"too late for a date", {Join({out_of_range, a})}, {"none"}},
      {"past what the clock holds", {TimestampFramed(46790049399104), a}, {"none"}},
  };
  for (const Case& c : cases) {
    KissByteStream fresh(FrameOrigin::Tcp);
    std::vector<std::string> stamps;
    for (const ByteVector& arrival : c.arrivals) {
      for (const ReceivedFrame& frame : Frames(fresh, arrival, clock)) {
        stamps.push_back(TextOf(frame.kiss_timestamp));
      }
    }
    EXPECT_EQ(stamps, c.stamps) << c.name;
  }
}

// Every data frame with a payload is handed on for sharing, telemetry or not, each with its own
// stamp; timestamp frames, frames of other commands and frames without payload are not.
TEST_F(KissByteStreamTest, DataFramesOfAnyLengthAreHandedOnWithTheirStamps) {
  const ByteVector a = Framed(Escaped(LivePayload(1)));
  // In order: a stamp, a data frame whose payload unescapes to C0 01, telemetry, a KISS data frame
  // on port 1 (command 0x10), a command byte alone, a command 6 frame, a second stamp and
  // telemetry.
  const ByteVector arrival = Join({TimestampFramed(kNoon + 5), Framed(Bytes("00 DB DC 01")), a,
                                   Framed(Bytes("10 DB DD 02")), Framed(Bytes("00")),
                                   Framed(Bytes("06 01 02")), TimestampFramed(kNoon + 7), a});
  std::vector<std::string> data;
  int telemetry = 0;
  // Telemetry goes to the first callback and every data frame with a payload to the second, so
  // telemetry frames show up in both.
  stream.Arrived(
      arrival, clock, [&](const ReceivedFrame&) { ++telemetry; },
      [&](const KissDataFrame& frame) {
        data.push_back(std::to_string(frame.payload.size()) + " " + TextOf(frame.kiss_timestamp));
        EXPECT_EQ(FrameTimestampText(frame.arrival), "2022-08-22 12:00:00.250");
      });
  EXPECT_EQ(telemetry, 2);
  // The first telemetry frame gets none, as the .005 stamp went to the data frame just before it.
  EXPECT_EQ(data, (std::vector<std::string>{"2 2022-08-22 12:00:00.005", "101 none", "2 none",
                                            "101 2022-08-22 12:00:00.007"}));
}

// Nothing of an earlier connection joins the frames of the next: no half frame, no stamp.
TEST_F(KissByteStreamTest, ARestartForgetsTheHalfFrameAndTheStamp) {
  const ByteVector a = Framed(Escaped(LivePayload(1)));
  // The lone command byte is dropped, the stamp waits for a frame and 40 bytes of a stay pending
  // when the connection restarts.
  Arrive(Join({Framed({0x00}), TimestampFramed(kNoon), {a.begin(), a.begin() + 40}}));
  ASSERT_EQ(stream.Drops(), (StreamDrops{0, 1}));
  stream.Restart();
  // After the restart a arrives whole from its opening FEND, and it must come out without the
  // stale half or stamp.
  const std::vector<ReceivedFrame> frames = Arrive(a);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].kiss_timestamp, std::nullopt);
  EXPECT_EQ(stream.Drops(), (StreamDrops{0, 1})) << "the drops add up over connections";
}

}  // namespace
}  // namespace zavaz3
