// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/ChunkedLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/FailingReader.h"
#include "support/TempFolder.h"

namespace zavaz3 {
namespace {

using namespace std::string_literals;
using testing::BadSectorReader;

// The lines as the whole text splits: at CR LF where it holds one, at LF otherwise; none for an
// empty text.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  const std::string separator = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos;
       start = at + separator.size()) {
    lines.push_back(text.substr(start, at - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

// Every line a reader gives, checking on the way that the line given before is still intact.
template <class Lines>
std::vector<std::string> Drain(Lines& lines, const std::string& case_name) {
  std::vector<std::string> got;
  std::optional<std::string_view> held;
  while (const std::optional<std::string_view> line = lines.Next()) {
    if (held) {
      EXPECT_EQ(*held, got.back()) << case_name << ": the line before moved";
    }
    got.emplace_back(*line);
    held = line;
  }
  return got;
}

const std::string kLong(3000, 'L');

// Texts whose lines straddle chunks of a few bytes, run through chunks of every small size.
const std::string kTexts[] = {
    "",
    "a",
    "\r\n",
    "\n",
    "a\r\nb",
    "a\r\nbc\r\n",
    "a\nbc\nd\n",
    "a\rb\nc",             // a lone CR is text
    "a\nb\r\nc\n",         // one CR LF: the bare LF is text
    "a\r\r\nb\r\r\n\r\n",  // a CR before the CR LF stays on the line
    "\n\r\n\n",
    "\r\n\r\n\r\n",
    "x\r\n" + kLong + "\r\ny",
    kLong + "\n" + kLong,
    "a\r\n" + kLong,
    kLong + "\r\n",
};

const std::size_t kChunkSizes[] = {1, 2, 3, 5, 64, 4096, kLineChunkSize};

TEST(ChunkedLines, ForwardAndBackwardSplitAsTheWholeTextDoes) {
  for (const std::string& text : kTexts) {
    const std::vector<std::string> expected = Split(text);
    const std::vector<std::string> reversed(expected.rbegin(), expected.rend());
    for (std::size_t chunk : kChunkSizes) {
      const std::string name =
          ::testing::PrintToString(text.substr(0, 24)) + " in chunks of " + std::to_string(chunk);
      MemoryByteReader input(text);
      const SeparatorFound found = SeparatorFind(input, chunk);
      EXPECT_EQ(found.separator, text.find("\r\n") != std::string::npos ? "\r\n" : "\n") << name;
      EXPECT_EQ(found.line_feed, text.find('\n') != std::string::npos) << name;

      ForwardLines forward(input, found.separator, chunk);
      EXPECT_EQ(Drain(forward, name), expected) << name;
      EXPECT_FALSE(forward.Failure()) << name;
      EXPECT_EQ(forward.BytesRead(), std::int64_t(text.size())) << name;

      BackwardLines backward(input, std::int64_t(text.size()), found.separator, chunk);
      EXPECT_EQ(Drain(backward, name), reversed) << name;
      EXPECT_FALSE(backward.Failure()) << name;
    }
  }
}

TEST(ChunkedLines, AReadFailureEndsTheLinesAndIsKept) {
  const std::string text = "aa\r\nbb\r\ncc\r\ndd";  // 14 bytes, read in chunks of 4
  struct Case {
    const char* name;
    std::size_t bad_at;
    std::vector<std::string> forward;   // lines given before the failure
    std::vector<std::string> backward;  // the same, from the last line
  };
  const Case cases[] = {
      {"the first byte", 0, {}, {"dd", "cc", "bb"}},
      {"the CR after line 1", 6, {"aa"}, {"dd"}},
      {"the last byte", 13, {"aa", "bb", "cc"}, {}},
  };
  for (const Case& c : cases) {
    BadSectorReader input(text, c.bad_at);
    ForwardLines forward(input, kCrLf, 4);
    EXPECT_EQ(Drain(forward, c.name), c.forward) << c.name;
    EXPECT_EQ(forward.Failure(), "Input/output error") << c.name;
    EXPECT_FALSE(forward.Next()) << c.name;

    BackwardLines backward(input, std::int64_t(text.size()), kCrLf, 4);
    EXPECT_EQ(Drain(backward, c.name), c.backward) << c.name;
    EXPECT_EQ(backward.Failure(), "Input/output error") << c.name;
    EXPECT_FALSE(backward.Next()) << c.name;

    EXPECT_EQ(SeparatorFind(input, 1).failure.value_or(""),
              c.bad_at < 4 ? "Input/output error" : "")
        << c.name;  // the scan stops at the first CR LF, in bytes 2 and 3
  }
}

TEST(ChunkedLines, AnInputShorterThanCountedIsAFailure) {
  MemoryByteReader input("a\nb"s);
  BackwardLines backward(input, 10, kLf, 4);
  EXPECT_FALSE(backward.Next());
  EXPECT_EQ(backward.Failure(), "the file became shorter while it was read");
}

TEST(ByteReader, AFileIsReadAtAnyOffsetAndAFolderOnlyForward) {
  testing::TempFolder dir;
  OpenedInput file = FileInputOpen(dir.Write("a.txt", "0123456789"));
  ASSERT_TRUE(file.reader && file.reader->Seekable());
  std::uint8_t bytes[4] = {};
  const struct {
    std::int64_t offset;
    std::string bytes;
  } reads[] = {{6, "6789"}, {0, "0123"}, {8, "89"}, {10, ""}, {12, ""}};
  for (const auto& read : reads) {
    const ReadOutcome got = file.reader->Seekable()->ReadAt(read.offset, bytes);
    EXPECT_FALSE(got.failure);
    EXPECT_EQ(std::string(bytes, bytes + got.size), read.bytes) << read.offset;
  }
  // Reading at an offset leaves the forward reading where it was.
  EXPECT_EQ(file.reader->Read(bytes).size, 4u);
  EXPECT_EQ(std::string(bytes, bytes + 4), "0123");

  OpenedInput folder = FileInputOpen(dir.Path());
  ASSERT_TRUE(folder.reader);
  EXPECT_FALSE(folder.reader->Seekable());
  const OpenedInput whole = SeekableInput(std::move(folder.reader));
  EXPECT_FALSE(whole.reader);
  EXPECT_EQ(whole.failure, "Is a directory");
}

}  // namespace
}  // namespace zavaz3
