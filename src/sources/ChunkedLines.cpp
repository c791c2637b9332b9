// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/ChunkedLines.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace zavaz3 {

namespace {

// The text a read gives that ended before bytes the input had a moment ago.
constexpr const char* kShrunk = "the file became shorter while it was read";

std::span<std::uint8_t> Bytes(std::vector<char>& bytes, std::size_t at, std::size_t n) {
  return {reinterpret_cast<std::uint8_t*>(bytes.data() + at), n};
}

// The last LF in [begin, end), or nullptr.
const char* LastLineFeed(const char* begin, const char* end) {
#if defined(__GLIBC__)
  return static_cast<const char*>(memrchr(begin, '\n', static_cast<std::size_t>(end - begin)));
#else
  while (end != begin) {
    if (*--end == '\n') return end;
  }
  return nullptr;
#endif
}

// std::memmove, also of no bytes from a chunk that holds none yet (no buffer at all).
void BytesMove(char* to, const char* from, std::size_t n) {
  if (n > 0) std::memmove(to, from, n);
}

// Room for `need` bytes; a chunk grown for a long line shrinks back once it is no longer needed.
void RoomMake(LineChunk& chunk, std::size_t need, std::size_t usual) {
  const std::size_t wanted = std::max(need, usual);
  if (chunk.bytes.size() < need || chunk.bytes.size() > 4 * wanted) {
    chunk.bytes = std::vector<char>(wanted);
  }
}

}  // namespace

SeparatorSearch::SeparatorSearch(SeekableByteReader& input, std::size_t chunk_size)
    : input_(input), bytes_(std::max<std::size_t>(chunk_size, 1)) {}

std::optional<SeparatorFound> SeparatorSearch::Step() {
  ReadOutcome got = input_.ReadAt(at_, Bytes(bytes_, 0, bytes_.size()));
  if (got.failure) {
    found_.failure = std::move(got.failure);
    return found_;
  }
  const char* const begin = bytes_.data();
  const char* const end = begin + got.size;
  for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\n', end - p))); ++p) {
    found_.line_feed = true;
    if ((p == begin ? last_ : p[-1]) == '\r') {
      found_.separator = kCrLf;
      return found_;
    }
  }
  if (got.size < bytes_.size()) return found_;
  last_ = end[-1];
  at_ += static_cast<std::int64_t>(got.size);
  return std::nullopt;
}

SeparatorFound SeparatorFind(SeekableByteReader& input, std::size_t chunk_size) {
  SeparatorSearch search(input, chunk_size);
  for (;;) {
    if (std::optional<SeparatorFound> found = search.Step()) return std::move(*found);
  }
}

ForwardLines::ForwardLines(SeekableByteReader& input, std::string_view separator,
                           std::size_t chunk_size)
    : input_(input), separator_(separator), chunk_size_(std::max<std::size_t>(chunk_size, 1)) {}

std::optional<std::string_view> ForwardLines::Next() {
  if (done_) return std::nullopt;
  for (;;) {
    LineChunk& chunk = Chunk();
    const char* const data = chunk.bytes.data();
    const char* const end = data + chunk.end;
    for (const char* p = data + scanned_;
         p != end && (p = static_cast<const char*>(std::memchr(p, '\n', end - p))); ++p) {
      const auto at = static_cast<std::size_t>(p - data);
      // A CR LF whose CR would lie before the line is the LF of the separator before it.
      const bool crlf = at > chunk.begin && p[-1] == '\r';
      if (separator_.size() == 2 && !crlf) continue;
      const std::string_view line(data + chunk.begin, at + 1 - separator_.size() - chunk.begin);
      chunk.begin = at + 1;
      scanned_ = chunk.begin;
      chunk.lent = true;
      return line;
    }
    scanned_ = chunk.end;
    if (at_end_) {
      done_ = true;
      if (read_at_ == 0) return std::nullopt;  // an empty text has no line at all
      chunk.lent = true;
      return std::string_view(data + chunk.begin, chunk.end - chunk.begin);
    }
    if (!Refill()) {
      done_ = true;
      return std::nullopt;
    }
  }
}

// Reads the next chunk after the line begun; the lines handed out stay where they are.
bool ForwardLines::Refill() {
  LineChunk* chunk = &Chunk();
  const std::size_t partial = chunk->end - chunk->begin;
  if (chunk->lent) {
    LineChunk& from = *chunk;
    current_ ^= 1;
    chunk = &Chunk();
    RoomMake(*chunk, partial + chunk_size_, 2 * chunk_size_);
    BytesMove(chunk->bytes.data(), from.bytes.data() + from.begin, partial);
    scanned_ -= from.begin;
    chunk->lent = false;
    chunk->begin = 0;
    chunk->end = partial;
  } else if (chunk->bytes.size() - chunk->end < chunk_size_) {
    // Nothing was handed out from this chunk: its line may move, and grows as long as it is.
    if (chunk->bytes.size() - partial >= chunk_size_) {
      BytesMove(chunk->bytes.data(), chunk->bytes.data() + chunk->begin, partial);
    } else {
      std::vector<char> bytes(std::max(chunk->bytes.size() * 2, partial + chunk_size_));
      BytesMove(bytes.data(), chunk->bytes.data() + chunk->begin, partial);
      chunk->bytes = std::move(bytes);
    }
    scanned_ -= chunk->begin;
    chunk->begin = 0;
    chunk->end = partial;
  }
  ReadOutcome got = input_.ReadAt(read_at_, Bytes(chunk->bytes, chunk->end, chunk_size_));
  if (got.failure) {
    failure_ = std::move(got.failure);
    return false;
  }
  at_end_ = got.size < chunk_size_;
  chunk->end += got.size;
  read_at_ += static_cast<std::int64_t>(got.size);
  return true;
}

BackwardLines::BackwardLines(SeekableByteReader& input, std::int64_t size,
                             std::string_view separator, std::size_t chunk_size)
    : input_(input),
      separator_(separator),
      chunk_size_(std::max<std::size_t>(chunk_size, 1)),
      offset_(size),
      unscanned_end_(size),
      done_(size <= 0) {}

std::optional<std::string_view> BackwardLines::Next() {
  if (done_) return std::nullopt;
  for (;;) {
    LineChunk& chunk = Chunk();
    const char* const data = chunk.bytes.data();
    const auto stop = chunk.begin + static_cast<std::size_t>(unscanned_end_ - offset_);
    if (const std::optional<std::size_t> at = SeparatorBefore(stop)) {
      const std::size_t start = *at + separator_.size();
      const std::string_view line(data + start, line_end_ - start);
      line_end_ = *at;
      unscanned_end_ = offset_ + static_cast<std::int64_t>(*at - chunk.begin);
      chunk.lent = true;
      return line;
    }
    if (offset_ == 0) {
      done_ = true;
      chunk.lent = true;
      return std::string_view(data + chunk.begin, line_end_ - chunk.begin);
    }
    if (!Refill()) {
      done_ = true;
      return std::nullopt;
    }
  }
}

// Where the last separator in [chunk begin, stop) starts; nothing when there is none, or when the
// one there may begin before the chunk (its CR not read yet). Moves unscanned_end_ down to what
// is ruled out.
std::optional<std::size_t> BackwardLines::SeparatorBefore(std::size_t stop) {
  const LineChunk& chunk = Chunk();
  const char* const begin = chunk.bytes.data() + chunk.begin;
  for (const char* end = chunk.bytes.data() + stop; end != begin;) {
    const char* p = LastLineFeed(begin, end);
    if (p == nullptr) break;
    const auto at = static_cast<std::size_t>(p - chunk.bytes.data());
    if (separator_.size() == 1) return at;
    if (p != begin) {
      if (p[-1] == '\r') return at - 1;
      end = p;
      continue;
    }
    // The LF opens the chunk: its CR, if any, is the last byte of the chunk before.
    if (offset_ > 0) {
      unscanned_end_ = offset_ + 1;
      return std::nullopt;
    }
    break;
  }
  unscanned_end_ = offset_;
  return std::nullopt;
}

// Reads the chunk before the bytes held; the lines handed out stay where they are.
bool BackwardLines::Refill() {
  LineChunk* chunk = &Chunk();
  const std::size_t partial = line_end_ - chunk->begin;
  const auto k = static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(chunk_size_), offset_));
  if (chunk->lent) {
    LineChunk& from = *chunk;
    current_ ^= 1;
    chunk = &Chunk();
    RoomMake(*chunk, partial + k, 2 * chunk_size_);
    chunk->begin = chunk->bytes.size() - partial;
    BytesMove(chunk->bytes.data() + chunk->begin, from.bytes.data() + from.begin, partial);
    chunk->lent = false;
  } else if (chunk->begin < k) {
    // Nothing was handed out from this chunk: its line may move, and grows as long as it is.
    std::vector<char> bytes(std::max(chunk->bytes.size() * 2, partial + k));
    const std::size_t begin = bytes.size() - partial;
    BytesMove(bytes.data() + begin, chunk->bytes.data() + chunk->begin, partial);
    chunk->bytes = std::move(bytes);
    chunk->begin = begin;
  }
  chunk->end = chunk->begin + partial;
  line_end_ = chunk->end;
  ReadOutcome got = input_.ReadAt(offset_ - static_cast<std::int64_t>(k),
                                  Bytes(chunk->bytes, chunk->begin - k, k));
  if (got.failure) {
    failure_ = std::move(got.failure);
    return false;
  }
  if (got.size < k) {
    failure_ = kShrunk;
    return false;
  }
  chunk->begin -= k;
  offset_ -= static_cast<std::int64_t>(k);
  return true;
}

WholeInput ReadWholeAt(SeekableByteReader& input) {
  WholeInput whole;
  if (const auto size = input.Size()) whole.bytes.reserve(static_cast<std::size_t>(*size));
  std::vector<char> piece(kLineChunkSize);
  for (;;) {
    ReadOutcome got =
        input.ReadAt(static_cast<std::int64_t>(whole.bytes.size()), Bytes(piece, 0, piece.size()));
    if (got.failure) {
      whole.failure = std::move(got.failure);
      return whole;
    }
    whole.bytes.append(piece.data(), got.size);
    if (got.size < piece.size()) return whole;
  }
}

}  // namespace zavaz3
