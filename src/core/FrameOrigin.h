// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace zavaz3 {

// Where a frame came from: a capture file, a line of a SatNOGS export, or a live link.
enum class FrameOrigin : std::uint8_t { File, SatnogsLine, Tcp, Serial };

}  // namespace zavaz3
