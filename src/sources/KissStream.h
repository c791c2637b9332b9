// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace zavaz3 {

inline constexpr std::uint8_t kFend = 0xC0;
inline constexpr std::uint8_t kFesc = 0xDB;
inline constexpr std::uint8_t kTfend = 0xDC;
inline constexpr std::uint8_t kTfesc = 0xDD;
// The command byte of a timestamp frame: 8 bytes of milliseconds since 1970, big-endian.
inline constexpr std::uint8_t kTimestampCommand = 9;

// A frame longer than this is dropped whole; this also bounds the memory held between pieces.
inline constexpr std::size_t kKissPendingLimit = 64 * 1024;

// A KISS byte stream arrives in pieces (TCP keeps no message boundaries, files are read in
// parts), so frames are cut at FEND across pieces. The caller keeps this state from one piece to
// the next (one per connection or file).
struct KissStreamState {
  std::vector<std::uint8_t> pending;  // bytes of the frame being collected, escapes kept
  // Once the server has sent a FEND, the stream is framed: bytes after the last FEND belong to
  // the next frame even when they arrive alone, also where one FEND ends a frame and starts
  // the next. Until then, every arrival is one bare frame.
  bool framed = false;
  bool overlong = false;  // the frame outgrew the bound: its bytes are dropped up to its FEND
  std::int64_t overlong_frames = 0;  // dropped for outgrowing the bound, each counted once
};

// A new connection: the frame being collected is forgotten and the stream counts as not framed
// yet; the count of dropped frames goes on.
inline void KissStreamRestart(KissStreamState& stream) {
  stream.pending.clear();
  stream.framed = false;
  stream.overlong = false;
}

namespace kiss_stream {

// Adds bytes to the frame being collected, dropping the frame once it outgrows the bound.
void Collect(KissStreamState& stream, std::span<const std::uint8_t> bytes);

}  // namespace kiss_stream

// Cuts a piece of a framed stream at every FEND: each complete, non-empty frame (escapes kept,
// FENDs not included) is handed to on_frame(frame, end) as soon as it is found, `end` being the
// index of its closing FEND in the piece. Bytes after the piece's last FEND wait for the next
// piece. A frame handed on lives until on_frame returns.
template <class OnFrame>
void KissFramesCut(KissStreamState& stream, std::span<const std::uint8_t> piece,
                   OnFrame&& on_frame) {
  if (piece.empty()) return;
  const std::uint8_t* const begin = piece.data();
  const std::uint8_t* const end = begin + piece.size();
  const std::uint8_t* start = begin;
  for (const void* found; (found = std::memchr(start, kFend, end - start)) != nullptr;) {
    const auto* fend = static_cast<const std::uint8_t*>(found);
    const auto at = static_cast<std::size_t>(fend - begin);
    stream.framed = true;
    if (stream.overlong) {
      stream.overlong = false;
    } else if (stream.pending.empty()) {
      // Most frames lie whole inside a piece: handed on in place, without a copy.
      const auto length = static_cast<std::size_t>(fend - start);
      if (length > kKissPendingLimit) {
        ++stream.overlong_frames;
      } else if (length > 0) {
        on_frame(std::span(start, fend), at);
      }
    } else {
      kiss_stream::Collect(stream, {start, fend});
      if (!stream.overlong) on_frame(std::span<const std::uint8_t>(stream.pending), at);
      stream.pending.clear();
      stream.overlong = false;
    }
    start = fend + 1;
  }
  kiss_stream::Collect(stream, {start, end});
}

// One arrival of a live connection: on a connection that has not sent a FEND yet, an arrival
// without FEND is one whole frame, for servers that send one bare frame per arrival; otherwise
// the arrival is cut as a piece of a framed stream.
template <class OnFrame>
void KissStreamSplit(KissStreamState& stream, std::span<const std::uint8_t> arrival,
                     OnFrame&& on_frame) {
  if (!stream.framed &&
      (arrival.empty() || std::memchr(arrival.data(), kFend, arrival.size()) == nullptr)) {
    if (arrival.size() > kKissPendingLimit) {
      ++stream.overlong_frames;
    } else if (!arrival.empty()) {
      on_frame(arrival, arrival.size());
    }
    return;
  }
  KissFramesCut(stream, arrival, on_frame);
}

}  // namespace zavaz3
