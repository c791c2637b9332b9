// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

namespace zavaz3::samples {

// A JPEG of the Earth's limb seen from orbit, as the on-board camera would send it: drawn here,
// encoded at the highest quality that still fits the picture's 534 blocks of 28 bytes.
// Empty when no JPEG writer is available.
std::vector<std::uint8_t> EarthPictureJpeg(std::uint32_t seed);

}  // namespace zavaz3::samples
