// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/FileSync.h"

#include <cerrno>

#include "system/Descriptor.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zavaz3 {

int FileDataSync(std::FILE* file) {
  errno = 0;
  if (std::fflush(file) != 0) return errno != 0 ? errno : EIO;
#if defined(_WIN32)
  return DescriptorDataSync(_fileno(file));
#else
  return DescriptorDataSync(::fileno(file));
#endif
}

int FolderSync(const std::filesystem::path& folder) {
#if defined(_WIN32)
  // Windows opens no folder to sync as a file; NTFS logs the rename in its own journal. Counted
  // as synced.
  (void)folder;
  return 0;
#else
  const char* name = folder.empty() ? "." : folder.c_str();
  const int fd = ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    // A folder the user may write but not read offers no sync; the rename stands.
    return errno == EACCES || errno == EPERM ? 0 : errno;
  }
  int error = DescriptorSync(fd);
  ::close(fd);
  // Some file systems sync no folder at all.
  if (error == EINVAL) error = 0;
  return error;
#endif
}

}  // namespace zavaz3
