// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace zavaz3 {

// The whole file as bytes (one char per byte), read in one piece; nothing when the file cannot
// be opened or read (a folder given as a file included).
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// The same, with the reason in ec when it gives nothing (the errno; EIO where the C library gave
// none).
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::error_code& ec);

}  // namespace zavaz3
