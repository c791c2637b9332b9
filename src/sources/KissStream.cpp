// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/KissStream.h"

#include <algorithm>

#include "sources/Kiss.h"

namespace zavaz3 {

namespace {

bool Idle(const KissStreamState& stream) {
  return stream.pending.empty() && !stream.frame_open && !stream.overlong;
}

// Adds bytes to the frame being collected, dropping the frame once it outgrows the bound.
void Collect(KissStreamState& stream, std::span<const std::uint8_t> bytes) {
  if (stream.overlong || bytes.empty()) return;
  if (stream.pending.size() + bytes.size() > kKissPendingLimit) {
    stream.overlong = true;
    stream.pending.clear();
    stream.pending.shrink_to_fit();
    return;
  }
  stream.pending.insert(stream.pending.end(), bytes.begin(), bytes.end());
}

// A FEND: closes the frame being collected, or opens one when nothing came before it.
void Close(KissStreamState& stream, std::vector<std::vector<std::uint8_t>>& frames) {
  if (stream.overlong) {
    stream.overlong = false;
    stream.frame_open = false;
  } else if (stream.pending.empty()) {
    stream.frame_open = true;
  } else {
    frames.push_back(std::move(stream.pending));
    stream.pending = {};
    stream.frame_open = false;
  }
}

}  // namespace

std::vector<std::vector<std::uint8_t>> KissStreamSplit(KissStreamState& stream,
                                                       std::span<const std::uint8_t> arrival) {
  std::vector<std::vector<std::uint8_t>> frames;
  auto fend = std::find(arrival.begin(), arrival.end(), kFend);
  if (fend == arrival.end() && Idle(stream)) {
    if (!arrival.empty() && arrival.size() <= kKissPendingLimit) {
      frames.emplace_back(arrival.begin(), arrival.end());
    }
    return frames;
  }
  auto start = arrival.begin();
  while (fend != arrival.end()) {
    Collect(stream, {start, fend});
    Close(stream, frames);
    start = fend + 1;
    fend = std::find(start, arrival.end(), kFend);
  }
  Collect(stream, {start, arrival.end()});
  return frames;
}

}  // namespace zavaz3
