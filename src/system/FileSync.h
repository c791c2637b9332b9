// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>

namespace zavaz3 {

// Brings what was written to an open file (its bytes and its size) to the disk, so that it is
// there after a power cut; 0, or the errno of the failure.
int FileDataSync(std::FILE* file);

// Brings the names of a folder to the disk, a file just renamed into it among them; 0, or the
// errno of the failure. A folder the system offers no sync for counts as synced.
int FolderSync(const std::filesystem::path& folder);

// The system calls that make a new file last, as a seam: a test makes them fail, a benchmark
// leaves them out.
struct FileSyncCalls {
  std::function<int(std::FILE*)> file_data = FileDataSync;
  std::function<int(const std::filesystem::path&)> folder = FolderSync;
};

}  // namespace zavaz3
