// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command/CommandApplication.h"

#include <iostream>

#include <unistd.h>

namespace zavaz3 {

std::unique_ptr<QCoreApplication> CommandApplication() {
  if (QCoreApplication::instance() != nullptr) return nullptr;
  // The application keeps these for its life.
  static int argc = 1;
  static char name[] = "zavaz3";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QCoreApplication>(argc, argv);
}

bool ProgressWatched(const CommandIo& io) {
  return &io.err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
}

}  // namespace zavaz3
