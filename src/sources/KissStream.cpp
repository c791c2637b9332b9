// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/KissStream.h"

namespace zavaz3::kiss_stream {

// Bytes are discarded while overlong, until KissFramesCut reaches the frame's FEND and clears the
// flag.
void Collect(KissStreamState& stream, std::span<const std::uint8_t> bytes) {
  if (stream.overlong || bytes.empty()) return;
  // The frame is dropped whole and counted once, and clearing pending bounds the memory held.
  if (stream.pending.size() + bytes.size() > kKissPendingLimit) {
    stream.overlong = true;
    ++stream.overlong_frames;
    stream.pending.clear();
    return;
  }
  stream.pending.insert(stream.pending.end(), bytes.begin(), bytes.end());
}

}  // namespace zavaz3::kiss_stream
