// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Parameters.h"

namespace zavaz3 {

// Texts taken from frame bytes hold one char per byte (Latin-1); a byte 0 is a char 0.
struct TelemetryRecord {
  std::array<double, kParameterCount> values{};
  std::string timestamp;
  std::string source_call;
  std::string source_name;
};

// The source label of a record, as the panel shows it and the daily capture files are named:
// "<call> (<name>)".
inline std::string RecordSourceLabel(const TelemetryRecord& record) {
  std::string label = record.source_call;
  return label.append(" (").append(record.source_name).append(")");
}

// Records 1..Count() of the current run. Slots are allocated as records arrive; a slot that was
// never written reads as an empty record. Setting the count to 0 keeps the slots' contents.
class RecordStore {
 public:
  static constexpr int kMaxRecords = 32767;  // the count travels as a 16-bit signed value
  static constexpr int kSlotCount = 500000;

  int Count() const { return count_; }
  bool Full() const { return count_ >= kMaxRecords; }
  void ResetCount() { count_ = 0; }

  // Slot n (1..kSlotCount), whether or not it lies inside the count.
  const TelemetryRecord& Slot(int n) const;

  // Raises the count by one and returns the slot to fill. Callers check Full() first.
  TelemetryRecord& Append();

 private:
  std::vector<TelemetryRecord> slots_;  // slots_[n - 1] is slot n
  int count_ = 0;
};

// Index 1 holds the first byte after the KISS command byte; index 0 the command byte where
// there is one. Never cleared: bytes past a short frame keep what earlier frames left.
using FrameBuffer = std::array<std::uint8_t, 256>;

inline constexpr int kImageStoreCount = 3;
inline constexpr int kImageBlocksPerStore = 256;

// Block texts (56 hex digits each) of the three camera image stores; empty = not received.
struct ImageBlockStore {
  std::array<std::array<std::string, kImageBlocksPerStore>, kImageStoreCount> stores;
};

struct SessionState {
  RecordStore records;
  FrameBuffer frame{};
  std::string frame_timestamp;
  std::string frame_hex;
  ImageBlockStore image_blocks;
  std::string current_file_path;         // the file of the current load read last; empty before
  std::string records_file_path;         // the file of the current load that gave records last
  std::vector<std::string> input_paths;  // the file list of the current load, never written
  // What a session that loaded nothing is named after, once its first TLM report or snapshot gave
  // it a name: later exports and snapshots take it. Never a file of a load.
  std::string session_name;
  int selected_parameter = 0;
  std::string image_path;                  // folder prefix of window snapshots
  std::string picture_path = "image.jpg";  // where the camera picture is written
};

// What exports and snapshots are named after: the file of the load that gave records last (not
// a file left out after it), else the session's name; empty while neither exists.
inline const std::string& NamingPath(const SessionState& state) {
  return state.records_file_path.empty() ? state.session_name : state.records_file_path;
}

}  // namespace zavaz3
