// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sources/ByteReader.h"

namespace zavaz3 {

inline constexpr std::string_view kCrLf = "\r\n";
inline constexpr std::string_view kLf = "\n";

// The lines of a text read in chunks of this size, so that a text of any size needs a few chunks
// of memory (and the longest line, which is held whole).
inline constexpr std::size_t kLineChunkSize = std::size_t{1} << 18;

// What ends the lines of an export, found by reading it forward to its first CR LF: CR LF where
// it holds one, LF in a text that holds no CR LF at all (the window rewrites such a file with CR
// LF ends, which splits into the same lines).
struct SeparatorFound {
  std::string_view separator = kLf;
  bool line_feed = false;  // the input holds an LF at all
  std::optional<std::string> failure;
};
SeparatorFound SeparatorFind(SeekableByteReader& input, std::size_t chunk_size = kLineChunkSize);

// The same a chunk at a time: an export without a CR LF is read to its end.
class SeparatorSearch {
 public:
  explicit SeparatorSearch(SeekableByteReader& input, std::size_t chunk_size = kLineChunkSize);
  // Reads one chunk: what was found once it is known, else nothing.
  std::optional<SeparatorFound> Step();

 private:
  SeekableByteReader& input_;
  std::vector<char> bytes_;
  std::int64_t at_ = 0;
  char last_ = 0;  // the byte before the chunk
  SeparatorFound found_;
};

// A chunk of the input with the lines cut from it; a line handed out stays where it is until the
// chunk is used again two refills later.
struct LineChunk {
  std::vector<char> bytes;
  std::size_t begin = 0;  // the bytes held are [begin, end)
  std::size_t end = 0;
  bool lent = false;  // a line was handed out from it since it was filled
};

// The lines of an input from line 0 to the last, split at the separator. A text of n separators
// has n + 1 lines (the last one empty when the text ends with a separator); an empty text has
// none. Reads to the end of the input.
class ForwardLines {
 public:
  ForwardLines(SeekableByteReader& input, std::string_view separator,
               std::size_t chunk_size = kLineChunkSize);

  // The next line, valid until the call after the next one; nothing past the last line or once a
  // read failed.
  std::optional<std::string_view> Next();
  const std::optional<std::string>& Failure() const { return failure_; }
  // The bytes read so far: the size of the input once Next gave nothing without a failure.
  std::int64_t BytesRead() const { return read_at_; }

 private:
  bool Refill();
  LineChunk& Chunk() { return chunks_[current_]; }

  SeekableByteReader& input_;
  std::string_view separator_;
  std::size_t chunk_size_;
  LineChunk chunks_[2];
  int current_ = 0;
  std::size_t scanned_ = 0;  // no separator ends before this index of the chunk
  std::int64_t read_at_ = 0;
  bool at_end_ = false;
  bool done_ = false;
  std::optional<std::string> failure_;
};

// The lines of the first `size` bytes of an input from the last to line 0, split as ForwardLines
// splits them, read backward a chunk at a time.
class BackwardLines {
 public:
  BackwardLines(SeekableByteReader& input, std::int64_t size, std::string_view separator,
                std::size_t chunk_size = kLineChunkSize);

  // The line before the one given last (first the last line), valid until the call after the
  // next one; nothing past line 0 or once a read failed.
  std::optional<std::string_view> Next();
  const std::optional<std::string>& Failure() const { return failure_; }

 private:
  std::optional<std::size_t> SeparatorBefore(std::size_t stop);
  bool Refill();
  LineChunk& Chunk() { return chunks_[current_]; }

  SeekableByteReader& input_;
  std::string_view separator_;
  std::size_t chunk_size_;
  LineChunk chunks_[2];
  int current_ = 0;
  std::int64_t offset_;         // the input offset of the chunk's first byte held
  std::size_t line_end_ = 0;    // the end of the next line to hand out, an index of the chunk
  std::int64_t unscanned_end_;  // no separator starts in [unscanned_end_, line end): an offset
  bool done_;
  std::optional<std::string> failure_;
};

// Every byte of a seekable input, or the reason reading failed.
WholeInput ReadWholeAt(SeekableByteReader& input);

}  // namespace zavaz3
