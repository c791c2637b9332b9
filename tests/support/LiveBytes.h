// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <numeric>
#include <string_view>
#include <vector>

#include "../../tools/samplegen/SampleFrames.h"
#include "sources/KissByteStream.h"

namespace zavaz3::testing {

using ByteVector = std::vector<std::uint8_t>;

// A 101-byte live payload of the spacecraft: mission counter n, call and name, C0 and DB bytes in
// its tail so that its escaped form is longer than the payload.
inline ByteVector LivePayload(int n) {
  ByteVector p(kLivePayloadLength);
  std::iota(p.begin(), p.end(), std::uint8_t{0x30});
  p[0] = 0;  // OBC ID
  p[3] = 0;
  p[4] = static_cast<std::uint8_t>(n >> 8);
  p[5] = static_cast<std::uint8_t>(n);
  const std::string_view marks = "VI0VEZZAVAZ3";
  std::copy(marks.begin(), marks.end(), p.begin() + 6);
  p[60] = samples::kFend;
  p[61] = samples::kFesc;
  p[62] = samples::kTfend;  // the two escapes must not merge into one
  return p;
}

// The escaped form after a command byte, without FENDs.
inline ByteVector Escaped(const ByteVector& payload, std::uint8_t command = 0) {
  ByteVector out{command};
  samples::AppendKissEscaped(out, payload);
  return out;
}

inline ByteVector Framed(const ByteVector& frame) {
  ByteVector out(frame.size() + 2, samples::kFend);
  std::copy(frame.begin(), frame.end(), out.begin() + 1);
  return out;
}

inline ByteVector Join(std::initializer_list<ByteVector> parts) {
  ByteVector out;
  for (const ByteVector& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A KISS timestamp frame of the moment, escaped and between FENDs.
inline ByteVector TimestampFramed(std::int64_t unix_ms) {
  ByteVector out;
  samples::AppendKiss(out, samples::NumericTimestampFrame(unix_ms));
  return out;
}

}  // namespace zavaz3::testing
