// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "core/SessionState.h"

namespace zavaz3::fuzzing {

// A folder of this process for the files a target writes: inside $ZAVAZ3_FUZZ_SCRATCH when the
// run script sets it (it removes that at the end, since libFuzzer may end without exit
// handlers), else in memory where the system has a tmpfs, removed at a normal exit.
inline const std::filesystem::path& FuzzFolder() {
  static const std::filesystem::path folder = [] {
    const char* scratch = std::getenv("ZAVAZ3_FUZZ_SCRATCH");
    const std::filesystem::path base = scratch != nullptr ? std::filesystem::path(scratch)
                                       : std::filesystem::exists("/dev/shm")
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string name = (base / "zavaz3-fuzz-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) std::abort();
    std::atexit([] { std::filesystem::remove_all(FuzzFolder()); });
    return std::filesystem::path(name);
  }();
  return folder;
}

// The session of the previous input made fresh again, field by field: the record store and the
// image block texts keep their memory, as a second load in the program does. Made anew for every
// input, they made the fuzzer spend a quarter of its time in the allocator.
inline SessionState& FreshSession() {
  static SessionState state;
  state.records.ResetCount();
  for (auto& image_store : state.image_blocks.stores) {
    for (std::string& block : image_store) block.clear();
  }
  state.current_file_path.clear();
  state.records_file_path.clear();
  state.session_name.clear();
  state.input_paths.clear();
  state.selected_parameter = 0;
  state.image_path.clear();
  state.picture_path.clear();
  return state;
}

}  // namespace zavaz3::fuzzing
