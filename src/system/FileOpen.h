// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace zavaz3 {

// std::fopen for a path of the path library: on Windows its native form is wide text, which
// _wfopen takes as it stands; elsewhere it is the bytes the system knows the file by. The mode
// is that of std::fopen (ASCII). nullptr and errno as std::fopen gives them when it fails.
// The file is closed on exec: a program the command starts (--on-alarm) holds none of its files.
std::FILE* FileOpen(const std::filesystem::path& path, const char* mode);

// Whether the user running the program may write the file or folder, by its permissions (the
// system's access check for writing).
bool MayWrite(const std::filesystem::path& path);

// Up to `size` bytes of an open file from `offset` on, fewer only where the file ends first; the
// position its reads go on from stays. The count, or -1 and errno when reading failed.
std::int64_t FileReadAt(std::FILE* file, std::int64_t offset, void* into, std::size_t size);

// What tells a file apart from another renamed over it at the same path: its device and its
// number on that device. Zeros where the system gives none (Windows) or the path names nothing.
struct FileNumber {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  bool operator==(const FileNumber&) const = default;
};

FileNumber FileNumberOf(const std::filesystem::path& path);
// The same of an open file, also once another was renamed over its path.
FileNumber FileNumberOf(std::FILE* file);

}  // namespace zavaz3
