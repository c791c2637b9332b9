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

// Takes the producer's image block frame: writes its monitor line and keeps its block text in the
// store its code names (none for other codes).
void ImageBlockAccept(SessionState& state, const FrameState& frame, DisplayHooks& hooks);

// "*" for each held block, "(n)" for each missing one, in picture order.
std::string BlockMapText(const ImageBlockStore& store);

// The 14,952 picture bytes; missing blocks are zeros.
std::vector<std::uint8_t> PictureBytes(const ImageBlockStore& store);

// Sets the block map, writes the picture over the start of state.picture_path (never
// truncating it; a file that cannot be written is left alone) and shows it. An empty
// state.picture_path writes and shows no picture.
void PictureAssemble(SessionState& state, DisplayHooks& hooks);

}  // namespace zavaz3
