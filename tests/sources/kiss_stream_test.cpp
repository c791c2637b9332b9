// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/KissStream.h"

#include <gtest/gtest.h>

#include "support/Hex.h"

namespace zavaz3 {
namespace {

using testing::Bytes;
using Frames = std::vector<std::vector<std::uint8_t>>;

// The frames handed on for each arrival, each checked against the FEND that ends it.
Frames Split(KissStreamState& stream, const std::vector<std::uint8_t>& arrival) {
  Frames frames;
  // The callback gets each frame's bytes with escapes still in place and the index in this arrival
  // where its closing FEND sits.
  KissStreamSplit(stream, arrival, [&](std::span<const std::uint8_t> frame, std::size_t end) {
    // end equals the arrival's size when a frame is handed on without a closing FEND, as a bare
    // arrival before any FEND is.
    EXPECT_TRUE(end == arrival.size() || arrival.at(end) == kFend) << end;
    frames.emplace_back(frame.begin(), frame.end());
  });
  return frames;
}

// Feeds the arrivals in order to one stream, so state left by one arrival carries into the next.
Frames Feed(KissStreamState& stream, const std::vector<std::vector<std::uint8_t>>& arrivals) {
  Frames all;
  for (const auto& arrival : arrivals) {
    for (auto& frame : Split(stream, arrival)) all.push_back(std::move(frame));
  }
  return all;
}

Frames Feed(const std::vector<std::vector<std::uint8_t>>& arrivals) {
  // A fresh stream per call, so each case starts before any FEND has been seen.
  KissStreamState stream;
  return Feed(stream, arrivals);
}

std::vector<std::vector<std::uint8_t>> OneBytePerArrival(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::vector<std::uint8_t>> arrivals;
  for (std::uint8_t b : bytes) arrivals.push_back({b});
  return arrivals;
}

TEST(KissStream, CutsAtFendAcrossArrivals) {
  struct Case {
    const char* name;
    std::vector<const char*> arrivals;
    std::vector<const char*> frames;
  };
  // Until the first FEND each bare arrival is a frame of its own; once one has been seen, bytes
  // wait for a closing FEND. Garbage segments such as FF FE and DB come out as frames too; nothing
  // is judged here.
  const Case cases[] = {
      {"one framed arrival", {"C0 00 11 22 C0"}, {"00 11 22"}},
      {"two frames joined", {"C0 00 11 C0 C0 00 22 C0"}, {"00 11", "00 22"}},
      {"frames sharing one FEND", {"C0 00 11 C0 00 22 C0"}, {"00 11", "00 22"}},
      {"split inside the frame", {"C0 00 11", "22 33 C0"}, {"00 11 22 33"}},
      {"split after the opening FEND", {"C0", "00 11", "22", "C0"}, {"00 11 22"}},
      {"split before the closing FEND", {"C0 00 11 22", "C0"}, {"00 11 22"}},
      {"escape kept, cut at the end of a read", {"C0 00 DB", "DC 11 C0"}, {"00 DB DC 11"}},
      {"escape sequence split over two reads", {"C0 00 DB", "DD", "C0"}, {"00 DB DD"}},
      {"empty frames skipped", {"C0 C0 C0 00 11 C0 C0"}, {"00 11"}},
      {"bare arrival at start is one frame", {"00 11 22"}, {"00 11 22"}},
      {"bare arrivals before any FEND", {"00 11", "00 22"}, {"00 11", "00 22"}},
      {"after a FEND, bytes wait for theirs", {"C0 00 11 C0", "00 22"}, {"00 11"}},
      {"one FEND between frames, the next one split",
       {"C0 00 11 C0", "00 22", "33 C0"},
       {"00 11", "00 22 33"}},
      {"bytes before the first FEND close on it", {"00 11 C0"}, {"00 11"}},
      {"open frame at the end waits", {"C0 00 11 C0 C0 00 22"}, {"00 11"}},
      {"garbage around good frames",
       {"FF FE C0 00 11 C0 DB C0 00 22 C0"},
       {"FF FE", "00 11", "DB", "00 22"}},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<std::uint8_t>> arrivals;
    for (const char* a : c.arrivals) arrivals.push_back(Bytes(a));
    Frames expected;
    for (const char* f : c.frames) expected.push_back(Bytes(f));
    EXPECT_EQ(Feed(arrivals), expected) << c.name;
  }
}

// KISS servers put a FEND before and after every frame, which keeps any cut unambiguous.
TEST(KissStream, AnySplitOfAStreamGivesTheSameFrames) {
  // Four frames, three holding escapes and one a lone 00, with an empty segment at each C0 C0 that
  // must not become a frame.
  const std::vector<std::uint8_t> stream =
      Bytes("C0 00 01 DB DC 02 C0 C0 09 DB DD 03 C0 C0 00 C0 C0 04 05 DB DC C0");
  const Frames whole = Feed({stream});
  ASSERT_EQ(whole.size(), 4u);
  EXPECT_EQ(Feed(OneBytePerArrival(stream)), whole);
  // Every pair of cut points with cut <= cut2, so the middle arrival can be empty and cuts land
  // inside escapes and next to FENDs alike.
  for (std::size_t cut = 1; cut < stream.size(); ++cut) {
    for (std::size_t cut2 = cut; cut2 < stream.size(); ++cut2) {
      const std::vector<std::vector<std::uint8_t>> arrivals{
          {stream.begin(), stream.begin() + cut},
          {stream.begin() + cut, stream.begin() + cut2},
          {stream.begin() + cut2, stream.end()}};
      EXPECT_EQ(Feed(arrivals), whole) << "cuts at " << cut << " and " << cut2;
    }
  }
}

TEST(KissStream, EndlessBytesWithoutFendStayBounded) {
  KissStreamState stream;
  // A FEND and one byte open a frame, so every chunk that follows belongs to it.
  Feed(stream, {Bytes("C0 00")});
  const std::vector<std::uint8_t> chunk(4096, 0x55);
  // 100 chunks of 4096 bytes without a FEND: the pending buffer must stay within kKissPendingLimit
  // instead of growing with each chunk.
  for (int i = 0; i < 100; ++i) {
    EXPECT_TRUE(Split(stream, chunk).empty());
    EXPECT_LE(stream.pending.size(), kKissPendingLimit);
  }
  // The overlong frame ends at the next FEND and is dropped; the frame after it is kept.
  EXPECT_EQ(Feed(stream, {Bytes("AA C0 00 11 C0")}), Frames{Bytes("00 11")});
  EXPECT_EQ(stream.overlong_frames, 1) << "counted once, however many pieces it took";
}

TEST(KissStream, FramesUpToTheBoundAreKept) {
  // A frame of exactly kKissPendingLimit bytes between FENDs sits at the bound and comes out
  // whole.
  std::vector<std::uint8_t> longest(kKissPendingLimit, 0x42);
  std::vector<std::uint8_t> arrival{0xC0};
  arrival.insert(arrival.end(), longest.begin(), longest.end());
  arrival.push_back(0xC0);
  EXPECT_EQ(Feed({arrival}), Frames{longest});

  KissStreamState stream;
  // One more byte inside the frame makes it kKissPendingLimit + 1 long, so it is dropped and
  // counted.
  arrival.insert(arrival.begin() + 1, 0x42);
  EXPECT_TRUE(Feed(stream, {arrival}).empty());
  EXPECT_EQ(stream.overlong_frames, 1);
  // After a restart no FEND has been seen, so the next arrival is taken as a bare frame.
  KissStreamRestart(stream);
  // A bare arrival is held to the same bound, so limit + 1 bytes are dropped too.
  longest.push_back(0x42);
  EXPECT_TRUE(Feed(stream, {longest}).empty()) << "a bare arrival beyond the bound";
  EXPECT_EQ(stream.overlong_frames, 2) << "a new connection keeps the count";
}

}  // namespace
}  // namespace zavaz3
