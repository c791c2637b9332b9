// SPDX-License-Identifier: GPL-3.0-or-later
// The headless command: the same decoding as the window, for scripts and machines without a
// display. Only this edge reads the locale; the subcommands get it passed in.
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "app/command/Command.h"
#include "output/OutputFile.h"
#include "platform/Locale.h"

int main(int argc, char* argv[]) {
  // A reader that went away (`zavaz3 ... --csv - | head`) is a write error with its reason, not
  // the silent end of the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::ios::sync_with_stdio(false);
  // Standard output through a buffer that keeps the reason of a failed write.
  zavaz3::DescriptorBuffer standard_output(STDOUT_FILENO);
  std::ostream out(&standard_output);
  const std::vector<std::string> args(argv + 1, argv + argc);
  zavaz3::CommandIo io{out, std::cerr, zavaz3::LocaleDecimalSeparator()};
  return zavaz3::RunCommand(args, io);
}
