// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/KissStream.h"

#include <algorithm>

#include "sources/Kiss.h"

namespace zavaz3 {

namespace {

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

// A FEND: ends the frame being collected; an empty one is skipped.
void Close(KissStreamState& stream, std::vector<std::vector<std::uint8_t>>& frames) {
  stream.framed = true;
  if (stream.overlong) {
    stream.overlong = false;
  } else if (!stream.pending.empty()) {
    frames.push_back(std::move(stream.pending));
    stream.pending = {};
  }
}

}  // namespace

std::vector<std::vector<std::uint8_t>> KissStreamSplit(KissStreamState& stream,
                                                       std::span<const std::uint8_t> arrival) {
  std::vector<std::vector<std::uint8_t>> frames;
  auto fend = std::find(arrival.begin(), arrival.end(), kFend);
  if (fend == arrival.end() && !stream.framed) {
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
