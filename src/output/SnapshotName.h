// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/SessionState.h"

namespace zavaz3 {

inline constexpr std::string_view kDefaultSnapshotFile = "zediraruz_screenshot.bmp";

struct SnapshotNames {
  std::string bitmap;
  std::string png;  // the name the converter writes
};

// The snapshot's file names, after the naming path of the session (NamingPath). Its file name
// (after the last folder separator) gets the extension ".bmp" in place of whatever it had, so
// only a snapshot bitmap can ever be overwritten or deleted by the converter; the image path is
// put before it untouched. Where "/" is no folder separator it is removed from the whole text, as
// such a name cannot hold it.
SnapshotNames SnapshotFileNames(const std::string& naming_path, const std::string& image_path,
                                std::string_view folder_separators);

// The names themselves, or, where the bitmap or the PNG would name a file of the current load
// (a capture named "cap.bmp" in the snapshot folder), both with "_snapshot" before their
// extension, as often as needed: neither the bitmap, nor the converter that deletes it, nor its
// PNG ever touches an input. The name of a session that loaded nothing counts as taken too, as it
// always has: the snapshots of a session named by its snapshot, taken in the working folder, are
// "zediraruz_screenshot_snapshot.bmp".
SnapshotNames SnapshotNamesBesideInputs(const SessionState& state, SnapshotNames names);

// The names themselves where neither the bitmap nor the PNG exists; otherwise, so that a snapshot
// never writes over an earlier one of the same file, both with "_2" before their extension, or
// "_3", and so on: the first number for which neither exists ("cap.png" taken gives "cap_2.bmp",
// converted to "cap_2.png").
SnapshotNames SnapshotNamesUnused(SnapshotNames names,
                                  const std::function<bool(const std::string&)>& exists);

// The converter's arguments: write a 256-colour PNG beside the bitmap, quietly, and delete it.
std::vector<std::string> ConverterArguments(const std::string& bitmap);

// How the converter ended, as its launcher saw it.
struct ConversionEnd {
  enum class How : std::uint8_t { Exited, DidNotStart, Crashed };
  How how = How::Exited;
  int exit_status = 0;
  std::string standard_error;  // all it wrote there
};

// The status line once the converter ended: "<png> converted and saved" only where it exited
// with status 0 and the PNG exists; otherwise "<png> could not be converted: " and the reason (its
// exit status, "it did not start", "it crashed", or "no PNG was written"), followed by the first
// line of its standard error in parentheses where it wrote one.
std::string ConversionStatus(const std::string& png, const ConversionEnd& end, bool png_exists);

}  // namespace zavaz3
