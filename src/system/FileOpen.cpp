// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/FileOpen.h"

#include <cerrno>
#include <span>
#include <string>

#include "system/Descriptor.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zavaz3 {

std::FILE* FileOpen(const std::filesystem::path& path, const char* mode) {
#if defined(_WIN32)
  // The ASCII mode is widened byte by byte, which keeps each character as it is, so that "N" can
  // be appended and _wfopen gets a wide mode.
  std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(path.c_str(), wide_mode.append(L"N").c_str());  // N: not inherited
#else
  // e: O_CLOEXEC, set as the file opens, so that no program started meanwhile inherits it.
  return std::fopen(path.c_str(), std::string(mode).append("e").c_str());
#endif
}

bool MayWrite(const std::filesystem::path& path) {
#if defined(_WIN32)
  return ::_waccess(path.c_str(), 2) == 0;
#else
  return ::access(path.c_str(), W_OK) == 0;
#endif
}

std::int64_t FileReadAt(std::FILE* file, std::int64_t offset, void* into, std::size_t size) {
#if defined(_WIN32)
  // No positional read: a seek there and back again.
  const std::int64_t position = _ftelli64(file);
  // A failed tell or seek returns -1 before anything is read.
  if (position < 0 || _fseeki64(file, offset, SEEK_SET) != 0) return -1;
  const std::size_t got = std::fread(into, 1, size, file);
  const bool failed = std::ferror(file) != 0;
  // The position is put back even after a failed read; a failed restore turns the result into -1
  // only where the read itself went well, and a failed read gives -1 either way.
  if (_fseeki64(file, position, SEEK_SET) != 0 && !failed) return -1;
  return failed ? -1 : static_cast<std::int64_t>(got);
#else
  std::size_t got = 0;
  const int error = DescriptorReadAt(fileno(file), static_cast<std::uint64_t>(offset),
                                     {static_cast<char*>(into), size}, got);
  // DescriptorReadAt returns the errno rather than leaving it set, so it is stored back into errno
  // here to keep this function's -1-and-errno contract.
  if (error != 0) {
    errno = error;
    return -1;
  }
  return static_cast<std::int64_t>(got);
#endif
}

FileNumber FileNumberOf(const std::filesystem::path& path) {
#if defined(_WIN32)
  (void)path;
  return {};
#else
  struct stat status {};
  // A path that cannot be stat'ed gives the zero FileNumber, as on Windows.
  if (::stat(path.c_str(), &status) != 0) return {};
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
#endif
}

FileNumber FileNumberOf(std::FILE* file) {
#if defined(_WIN32)
  (void)file;
  return {};
#else
  struct stat status {};
  if (::fstat(fileno(file), &status) != 0) return {};
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
#endif
}

}  // namespace zavaz3
