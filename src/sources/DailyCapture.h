// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zavaz3 {

// Path separators, NUL, control characters and <>:"|?* become "_": the label comes from radio
// bytes, which must never choose where a file is written.
std::string FileNameSafe(std::string_view text);

// <folder>/<yyyy-MM-dd>_<label>.kss, the date being the UTC date of the moment.
std::filesystem::path DailyCapturePath(const std::filesystem::path& folder,
                                       std::chrono::system_clock::time_point moment,
                                       std::string_view source_label);

// A timestamp frame of the moment's second (command byte 9, the milliseconds since 1970 in 8
// bytes, big-endian, escaped), then the frame's bytes as received, each between FENDs: the daily
// file stays a valid KISS capture, and read again its frames keep their times to the second.
std::vector<std::uint8_t> DailyCaptureEntry(std::span<const std::uint8_t> frame,
                                            std::chrono::system_clock::time_point stamp);

// What became of one frame's entry in a daily capture file.
struct DailyCaptureOutcome {
  std::size_t byte_count = 0;          // of the entry
  std::optional<std::string> failure;  // why it could not be appended, in the system's words
};

// Appends the frame's entry, stamped with the given moment, to the file, created when missing.
DailyCaptureOutcome DailyCaptureAppend(const std::filesystem::path& path,
                                       std::span<const std::uint8_t> frame,
                                       std::chrono::system_clock::time_point stamp);

}  // namespace zavaz3
