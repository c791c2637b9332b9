// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zavaz3 {

// The whole file as bytes (one char per byte), read in one piece; nothing when the file cannot
// be opened or read (a folder given as a file included).
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

}  // namespace zavaz3
