// SPDX-License-Identifier: GPL-3.0-or-later
// The headless command: the same decoding as the window, for scripts and machines without a
// display. Only this edge reads the locale; the subcommands get it passed in.
#include <iostream>
#include <string>
#include <vector>

#include "app/command/Command.h"
#include "platform/Locale.h"

int main(int argc, char* argv[]) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  zavaz3::CommandIo io{std::cout, std::cerr, zavaz3::LocaleDecimalSeparator()};
  return zavaz3::RunCommand(args, io);
}
