// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace zavaz3::testing {

// Runs the action as the unprivileged user "nobody" in a child process and returns what it
// returned (0..254), so that permission checks apply that the super-user passes by. Run by
// another user, the action runs in a child as that user. -1 when no child could be run.
inline int RunUnprivileged(const std::function<int()>& action) {
  constexpr uid_t kNobody = 65534;
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(255);
    ::_exit(action() & 0xFF);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

}  // namespace zavaz3::testing
