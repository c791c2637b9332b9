// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace zavaz3::testing {

// A C stream over a pipe whose reader is gone: every write to it fails with EPIPE, as standard
// output does when the program it was piped to has ended. SIGPIPE is ignored while it lives.
class BrokenPipe {
 public:
  BrokenPipe() : old_handler_(std::signal(SIGPIPE, SIG_IGN)) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    ::close(fds[0]);
    file_ = ::fdopen(fds[1], "w");
  }
  ~BrokenPipe() {
    if (file_ != nullptr) std::fclose(file_);
    std::signal(SIGPIPE, old_handler_);
  }
  BrokenPipe(const BrokenPipe&) = delete;
  BrokenPipe& operator=(const BrokenPipe&) = delete;

  std::FILE* File() const { return file_; }  // null when no pipe could be made

 private:
  void (*old_handler_)(int);
  std::FILE* file_ = nullptr;
};

}  // namespace zavaz3::testing
