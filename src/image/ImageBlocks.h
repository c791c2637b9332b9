// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/DisplayHooks.h"
#include "core/SessionState.h"

namespace zavaz3 {

inline constexpr int kPictureBlockCount = 534;  // store 1 and 2 whole, store 3 blocks 0..21
inline constexpr int kBlockDataBytes = 28;
inline constexpr int kPictureBytes = kPictureBlockCount * kBlockDataBytes;  // 14,952

// Position of a block in the picture, or -1 when the store or block is not part of it.
int PicturePosition(int store, int block);

// Stores the image block frame in the frame buffer and writes its monitor line.
void ImageBlockAccept(SessionState& state, DisplayHooks& hooks);

// "*" for each held block, "(n)" for each missing one, in picture order.
std::string BlockMapText(const ImageBlockStore& store);

// The 14,952 picture bytes; missing blocks are zeros.
std::vector<std::uint8_t> PictureBytes(const ImageBlockStore& store);

// Sets the block map, writes the picture to state.picture_path and shows it.
void PictureAssemble(SessionState& state, DisplayHooks& hooks);

}  // namespace zavaz3
