// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/monitor/MonitorLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zavaz3::testing {
namespace {

// The line ends a text box makes of a text: CR LF, a lone CR and a lone LF each end a line.
TEST(MonitorLines, EndsLinesAsATextBoxDoes) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string text;  // the lines, each but the last ended by CR LF
    int count;
  } cases[] = {
      {"nothing", {}, "", 1},
      {"empty piece", {""}, "", 1},
      {"lines with CR LF", {"a\r\nb\r\n"}, "a\r\nb\r\n", 3},
      {"lone CR and LF", {"a\rb\nc\r\r\nd"}, "a\r\nb\r\nc\r\n\r\nd", 5},
      {"CR LF split over two pieces", {"a\r", "\nb"}, "a\r\nb", 2},
      {"CR then a CR LF", {"a\r", "\r\n"}, "a\r\n\r\n", 3},
      {"a line in pieces", {"ab", "c", "\r\n"}, "abc\r\n", 2},
      {"empty lines", {"\r\n\r\n"}, "\r\n\r\n", 3},
      {"Latin-1 bytes", {"\xB0\xFF\x01\r\n"}, "\xB0\xFF\x01\r\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MonitorLines lines(100);
    for (const std::string& piece : c.pieces) lines.Append(piece);
    EXPECT_EQ(lines.Text(), c.text);
    EXPECT_EQ(lines.Count(), c.count);
  }
}

// The open last line counts towards the limit, as in a text box with a maximum block count.
TEST(MonitorLines, KeepsTheNewestLinesUpToTheLimit) {
  MonitorLines lines(10);
  for (int n = 0; n < 13; ++n) lines.Append("line " + std::to_string(n) + "\r\n");
  EXPECT_EQ(lines.Count(), 10);
  EXPECT_EQ(lines.Dropped(), 4);
  EXPECT_EQ(lines.Line(0), "line 4");
  EXPECT_EQ(lines.Line(8), "line 12");
  EXPECT_EQ(lines.Line(9), "");
  EXPECT_EQ(lines.Widest(), 7u);

  lines.Clear();
  EXPECT_EQ(lines.Text(), "");
  EXPECT_EQ(lines.Dropped(), 0);
  EXPECT_EQ(lines.Widest(), 0u);
}

// Lines are kept in blocks of thousands: every line read back across the block edges, while old
// blocks give way, whatever the size of the pieces appended.
TEST(MonitorLines, ReadsEveryLineBackAcrossItsBlocks) {
  for (int per_piece : {1, 7, 5000}) {
    SCOPED_TRACE(per_piece);
    MonitorLines lines(5000);
    const int total = 12345;
    std::string piece;
    for (int n = 0; n < total; ++n) {
      piece += std::to_string(n) + (n % 3 == 0 ? "\r\n" : n % 3 == 1 ? "\n" : "\r");
      if ((n + 1) % per_piece == 0 || n + 1 == total) {
        lines.Append(piece);
        piece.clear();
      }
    }
    ASSERT_EQ(lines.Count(), 5000);
    EXPECT_EQ(lines.Dropped(), total - 4999);
    for (int i = 0; i + 1 < lines.Count(); ++i) {
      ASSERT_EQ(lines.Line(i), std::to_string(total - 4999 + i)) << i;
    }
    EXPECT_EQ(lines.Line(4999), "");
  }
}

}  // namespace
}  // namespace zavaz3::testing
