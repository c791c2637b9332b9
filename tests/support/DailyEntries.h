// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace zavaz3::testing {

// A daily capture without the timestamp frame (FEND, 9 and 8 escaped bytes) before each of its
// frames; `stamps` counts those taken out. Escaped bytes never hold a FEND, so a timestamp frame
// ends at the next one.
inline std::string WithoutTimestampFrames(std::string capture, int* stamps = nullptr) {
  int found = 0;
  for (std::size_t at = 0; (at = capture.find("\xC0\x09", at)) != std::string::npos; ++found) {
    const std::size_t end = capture.find('\xC0', at + 1);
    if (end == std::string::npos) break;
    capture.erase(at, end - at);
  }
  if (stamps != nullptr) *stamps = found;
  return capture;
}

}  // namespace zavaz3::testing
