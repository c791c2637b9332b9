// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sources/KissByteStream.h"
#include "sources/KissStream.h"

namespace zavaz3::bench {

// Whether a daily capture of `size` bytes holds all `frames` frames of `framed_bytes` bytes: each
// after a timestamp frame of 10 bytes, or up to 18 with escapes in the time.
inline bool DailyCaptureWhole(std::int64_t size, std::int64_t framed_bytes, std::int64_t frames) {
  return size >= framed_bytes + 10 * frames && size <= framed_bytes + 18 * frames;
}

// Live frame n as a KISS server sends it: FEND, command byte, a 101-byte payload with mission
// counter n, the call and name, and bytes that need escapes, FEND.
inline std::string LiveFrameFramed(int n) {
  std::vector<std::uint8_t> payload(kLivePayloadLength);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
  payload[3] = static_cast<std::uint8_t>(n >> 16);
  payload[4] = static_cast<std::uint8_t>(n >> 8);
  payload[5] = static_cast<std::uint8_t>(n);
  const std::string_view marks = "VI0VEZZAVAZ3";
  std::copy(marks.begin(), marks.end(), payload.begin() + 6);
  std::string framed("\xC0\x00", 2);
  for (std::uint8_t b : payload) {
    if (b == kFend) {
      framed.append("\xDB\xDC");
    } else if (b == kFesc) {
      framed.append("\xDB\xDD");
    } else {
      framed.push_back(static_cast<char>(b));
    }
  }
  framed.push_back('\xC0');
  return framed;
}

// Live frames 1..count one after another, and where each ends: a burst as a KISS server sends it.
struct LiveBurst {
  std::string frames;
  std::vector<std::size_t> ends;
};

inline LiveBurst LiveBurstMade(int count) {
  LiveBurst burst;
  for (int n = 1; n <= count; ++n) {
    burst.frames += LiveFrameFramed(n);
    burst.ends.push_back(burst.frames.size());
  }
  return burst;
}

}  // namespace zavaz3::bench
