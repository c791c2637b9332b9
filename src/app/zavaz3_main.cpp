// SPDX-License-Identifier: GPL-3.0-or-later
// The headless command: the same decoding as the window, for scripts and machines without a
// display. Only this edge reads the locale; the subcommands get it passed in.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "app/command/Command.h"
#include "config/FilePlaces.h"
#include "limits/Limits.h"
#include "output/OutputFile.h"
#include "platform/Locale.h"

namespace {

// The folder of this program, for the files looked up beside it; the working folder's when the
// system does not say (only Linux has /proc/self/exe).
std::filesystem::path ProgramFolder(const char* argv0) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.parent_path();
  return std::filesystem::absolute(argv0 != nullptr ? argv0 : "", ec).parent_path();
}

}  // namespace

int main(int argc, char* argv[]) {
#ifdef SIGPIPE
  // A reader that went away (`zavaz3 ... --csv - | head`) is a write error with its reason, not
  // the silent end of the process.
  std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef _WIN32
  // The outputs carry their own line ends; a text mode would turn "\r\n" into "\r\r\n".
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::ios::sync_with_stdio(false);
  // Standard output through a buffer that keeps the reason of a failed write; the C library's
  // own buffer would only copy the pieces once more.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  zavaz3::FileBuffer standard_output(stdout);
  std::ostream out(&standard_output);
  const std::vector<std::string> args(argv + 1, argv + argc);
  zavaz3::CommandIo io{out, std::cerr, zavaz3::LocaleDecimalSeparator()};
  io.limits_found =
      zavaz3::ConfigFileFound(zavaz3::FilePlacesFor(zavaz3::FilePlaceInputsHere(
                                  ProgramFolder(argv[0]), ZAVAZ3_SYSTEM_CONFIG_FOLDER)),
                              zavaz3::kLimitsFileName);
  return zavaz3::RunCommand(args, io);
}
