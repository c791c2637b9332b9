// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zavaz3 {

// The zavaz3 program that tests start as a child process: ZAVAZ3_PROGRAM where it is set (a
// program for another machine, started through its emulator by a small script), else the one
// built beside the test.
inline std::string ProgramUnderTest() {
  if (const char* set = std::getenv("ZAVAZ3_PROGRAM"); set != nullptr && *set != '\0') return set;
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "zavaz3").string();
}

}  // namespace zavaz3
