// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/Descriptor.h"

#include <cerrno>

#if defined(_WIN32)
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zavaz3 {

namespace {

// A failed call that left errno at zero still reports a failure: EIO is returned, so 0 keeps
// meaning success to every caller.
int Errno() {
  return errno != 0 ? errno : EIO;
}

// Runs a system call (0 when it succeeds) again while a signal interrupts it.
template <class Call>
int Retried(Call call) {
  for (;;) {
    // errno is cleared before each try, so a failure that sets none shows as EIO rather than as a
    // value left over from an earlier call.
    errno = 0;
    if (call() == 0) return 0;
    if (errno != EINTR) return Errno();
  }
}

}  // namespace

int DescriptorDataSync(int fd) {
#if defined(_WIN32)
  return Retried([&] { return _commit(fd); });
#elif defined(__linux__)
  return Retried([&] { return ::fdatasync(fd); });
#else
  return Retried([&] { return ::fsync(fd); });
#endif
}

#if !defined(_WIN32)

int DescriptorSync(int fd) {
  return Retried([&] { return ::fsync(fd); });
}

int DescriptorReadAt(int fd, std::uint64_t offset, std::span<char> into, std::size_t& got) {
  got = 0;
  // pread may return fewer bytes than asked, so each pass reads at offset + got into the rest of
  // the span; a return of 0 is the end of the file and ends the loop with got short, still
  // returning 0.
  while (got < into.size()) {
    errno = 0;
    const ssize_t n =
        ::pread(fd, into.data() + got, into.size() - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Errno();
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return 0;
}

#endif

}  // namespace zavaz3
