// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Parameters.h"
#include "core/RecordStore.h"

namespace zavaz3 {

// Index 1 holds the first byte after the KISS command byte; index 0 the command byte where
// there is one. Never cleared: bytes past a short frame keep what earlier frames left.
using FrameBuffer = std::array<std::uint8_t, 256>;

inline constexpr int kImageStoreCount = 3;
inline constexpr int kImageBlocksPerStore = 256;

// Block texts (56 hex digits each) of the three camera image stores; empty = not received.
struct ImageBlockStore {
  std::array<std::array<std::string, kImageBlocksPerStore>, kImageStoreCount> stores;
};

// The frame a producer is decoding, with its texts. Each producer (a file load, a live link) keeps
// its own: a live frame decoded between two steps of a load lends the load neither its bytes nor
// its time, and the load's frames keep the times of their own file.
struct FrameState {
  FrameBuffer bytes{};
  std::string timestamp;  // set by the producer before a frame is decoded
  std::string hex;        // two hex digits a byte of the frame proper
};

struct SessionState {
  RecordStore records;
  ImageBlockStore image_blocks;
  std::filesystem::path current_file_path;  // the file of the current load read last; empty before
  std::filesystem::path records_file_path;  // the file of the current load that gave records last
  std::vector<std::filesystem::path>
      input_paths;  // the file list of the current load, never written
  // What a session that loaded nothing is named after, once its first TLM report or snapshot gave
  // it a name: later exports and snapshots take it. Never a file of a load.
  std::filesystem::path session_name;
  int selected_parameter = 0;
  std::string image_path;  // folder prefix of window snapshots, a text put before their names
  std::filesystem::path picture_path = "image.jpg";  // where the camera picture is written
};

// What exports and snapshots are named after: the file of the load that gave records last (not
// a file left out after it), else the session's name; empty while neither exists.
inline const std::filesystem::path& NamingPath(const SessionState& state) {
  return state.records_file_path.empty() ? state.session_name : state.records_file_path;
}

}  // namespace zavaz3
