// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace zavaz3 {

inline constexpr std::int64_t kDayMs = 86'400'000;

// A daily capture file of a folder and the start of the UTC day its name gives.
struct CaptureFile {
  std::filesystem::path path;
  std::int64_t day_ms = 0;  // 00:00:00 UTC of the day, in milliseconds since 1970
};

// The day a daily capture's file name gives ("2024-03-10_VI0VEZ (ZAVAZ3).kss": a real date, "_",
// any label, ".kss"); nothing for any other name.
std::optional<std::int64_t> CaptureFileDay(std::string_view file_name);

// The daily capture files of the folder (other files and folders are left out), in the order
// `zavaz3 kiss` reads the files it is given: by their paths, letters compared without case. A
// folder that cannot be read holds none.
std::vector<CaptureFile> CaptureFilesList(const std::filesystem::path& folder);

// The files that may hold records of [from_ms, to_ms): those of the days the range touches and
// of the day on each side, as a frame arriving just after midnight may carry the modem's time of
// a moment before it. In the order of the list.
std::vector<CaptureFile> CaptureFilesAround(const std::vector<CaptureFile>& files,
                                            std::int64_t from_ms, std::int64_t to_ms);

}  // namespace zavaz3
