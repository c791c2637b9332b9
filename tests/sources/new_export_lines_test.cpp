// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/NewExportLines.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "sources/LiveArrival.h"
#include "sources/Satnogs.h"
#include "support/RecordingHooks.h"

namespace zavaz3 {
namespace {

using namespace std::string_literals;
using testing::RecordingHooks;

// A line of an export whose 35-byte frame has the mission counter given (bytes 4..6).
std::string Line(const std::string& time, int counter, const std::string& station) {
  // The counter becomes six uppercase hex digits, so 3 gives "000003", placed after the three
  // leading bytes of the frame.
  char hex[16];
  std::snprintf(hex, sizeof hex, "%06X", counter);
  // The frame is 3 + 3 + 29 = 35 bytes, so only the counter differs between lines, and lines with
  // the same counter carry the same frame.
  return time + "|800000" + hex + "56493056455A5A4156415A3301000007B0EC7F2DA53C07D1FFFF800001|7|" +
         station;
}

TEST(NewExportLines, WhatTheReadingOfTheWholeExportDecodesBesidesWhatItHeld) {
  struct Written {
    bool held;
    std::string line;
  };
  struct Row {
    const char* name;
    // Lines are fed as an export lists them, newest at the top, each marked with whether its frame
    // is already held.
    std::vector<Written> export_lines;  // newest first
    std::vector<std::string> fresh;     // oldest first
  };
  const std::string t1 = "2024-03-10 12:00:01", t2 = "2024-03-10 12:00:02";
  const std::string t3 = "2024-03-10 12:00:03";
  const Row rows[] = {
      {"nothing held: every line, oldest first",
       {{false, Line(t3, 3, "A")}, {false, Line(t2, 2, "A")}, {false, Line(t1, 1, "A")}},
       {Line(t1, 1, "A"), Line(t2, 2, "A"), Line(t3, 3, "A")}},
      {"newer lines above those held",
       {{false, Line(t3, 3, "A")}, {true, Line(t2, 2, "A")}, {true, Line(t1, 1, "A")}},
       {Line(t3, 3, "A")}},
      {"another station's line of a frame held is no new frame",
       {{true, Line(t2, 2, "A")}, {false, Line(t2, 2, "B")}, {true, Line(t1, 1, "A")}},
       {}},
      {"a new frame heard by two stations is one frame, the upper line's",
       {{false, Line(t2, 2, "B")}, {false, Line(t2, 2, "A")}, {true, Line(t1, 1, "A")}},
       {Line(t2, 2, "B")}},
      {"a line below a held one of the same second with another frame",
       {{true, Line(t2, 2, "A")}, {false, Line(t2, 5, "B")}},
       {Line(t2, 5, "B")}},
      // The reading compares neighbours only: a frame with another between is read twice.
      {"a repeat that is no neighbour",
       {{true, Line(t2, 2, "A")}, {true, Line(t2, 5, "A")}, {false, Line(t2, 2, "B")}},
       {Line(t2, 2, "B")}},
      {"a line that repeats the held line above the new one",
       {{false, Line(t3, 3, "A")}, {true, Line(t2, 2, "A")}, {false, Line(t2, 2, "B")}},
       {Line(t3, 3, "A")}},
  };
  // Each row gets a new NewExportLines, so nothing carries over between rows.
  for (const Row& row : rows) {
    NewExportLines lines;
    // Only neighbouring lines are compared: a line whose frame matches the line above is dropped
    // whether or not that line is held, and of two new lines with one frame the upper one is kept.
    for (const Written& w : row.export_lines) lines.Written(w.held, w.line);
    EXPECT_EQ(lines.OldestFirst(), row.fresh) << row.name;
  }
}

// The new lines of a poll become the records that an export's reading makes of them: their
// times, their values, their stations, and nothing for a frame of another length.
TEST(LiveLinesHandle, TheRecordsOfTheReading) {
  const std::vector<std::string> newest_first = {
      Line("2024-03-10 12:00:04", 4, "A"), "2024-03-10 12:00:03|0A0B0C|8|A",
      Line("2024-03-10 12:00:02", 2, "B"), Line("2024-03-10 12:00:01", 1, "A")};
  std::string content;
  // The lines are joined with newlines into export text, newest first, as SatnogsCsvRead reads a
  // whole file.
  for (const std::string& line : newest_first) content += line + "\n";
  SessionState read;
  FrameState read_frame;
  RecordingHooks read_hooks;
  // Reading the whole export gives the reference records that the live path must reproduce.
  SatnogsCsvRead(read, read_frame, read_hooks, "x.csv", content);

  NewExportLines fresh;
  // No line is held, so OldestFirst returns all four lines, oldest first.
  for (const std::string& line : newest_first) fresh.Written(false, line);
  const std::vector<std::string> lines = fresh.OldestFirst();
  SessionState live;
  FrameState live_frame;
  RecordingHooks live_hooks;
  // Four lines give three frames, and the empty capture path shows that lines from a poll are not
  // written to a daily file.
  const LiveArrival arrival = LiveLinesHandle(live, live_frame, live_hooks, lines);
  ASSERT_EQ(arrival.frames.size(), 3u);
  EXPECT_TRUE(arrival.capture_path.empty());
  ASSERT_EQ(live.records.Count(), read.records.Count());
  for (int n = 1; n <= read.records.Count(); ++n) {
    EXPECT_EQ(arrival.frames[n - 1].record, n);
    EXPECT_EQ(live.records.Slot(n).timestamp, read.records.Slot(n).timestamp) << n;
    EXPECT_EQ(live.records.Slot(n).values, read.records.Slot(n).values) << n;
    EXPECT_EQ(live.records.Slot(n).observer, read.records.Slot(n).observer) << n;
  }
  // Record 1 is the oldest line because the lines were handled oldest first.
  EXPECT_EQ(live.records.Slot(1).timestamp, "2024-03-10 12:00:01");
  EXPECT_EQ(live.records.Slot(2).observer, "B");
  EXPECT_EQ(live.records.Slot(3).values[1], 4);
}

TEST(LiveLinesHandle, FramesPastTheRecordLimitAreRefused) {
  SessionState state;
  // With a limit of one record, the second line finds the store full.
  state.records.SetLimit(1);
  FrameState frame;
  RecordingHooks hooks;
  const std::vector<std::string> lines = {Line("2024-03-10 12:00:01", 1, "A"),
                                          Line("2024-03-10 12:00:02", 2, "A")};
  const LiveArrival arrival = LiveLinesHandle(state, frame, hooks, lines);
  ASSERT_EQ(arrival.frames.size(), 2u);
  EXPECT_EQ(arrival.frames[0].record, 1);
  // A refused line still gets an entry in frames, with no record number.
  EXPECT_EQ(arrival.frames[1].record, std::nullopt);
}

}  // namespace
}  // namespace zavaz3
