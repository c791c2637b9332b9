// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zavaz3 {

// TCP keeps no message boundaries, so a live KISS stream is cut at FEND across arrivals. The
// caller keeps this state from one arrival to the next (one per connection).
struct KissStreamState {
  std::vector<std::uint8_t> pending;  // bytes of the frame being collected, escapes kept
  // Once the server has sent a FEND, the stream is framed: bytes after the last FEND belong to
  // the next frame even when they arrive alone, also where one FEND ends a frame and starts
  // the next. Until then, every arrival is one bare frame.
  bool framed = false;
  bool overlong = false;  // the frame outgrew the bound: its bytes are dropped up to its FEND
};

// A frame longer than this is dropped; this also bounds the memory held between arrivals.
inline constexpr std::size_t kKissPendingLimit = 64 * 1024;

// Cuts one arrival into complete frames: the bytes between two FENDs as received, escapes kept,
// FENDs not included, empty ones skipped. Bytes after the arrival's last FEND wait for the next
// arrival. On a connection that has not sent a FEND yet, an arrival is one whole frame, for
// servers that send one bare frame per arrival.
std::vector<std::vector<std::uint8_t>> KissStreamSplit(KissStreamState& stream,
                                                       std::span<const std::uint8_t> arrival);

}  // namespace zavaz3
