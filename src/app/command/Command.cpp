// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command/Command.h"

#include <array>

#include "app/command/FileDecodeCommand.h"
#include "app/command/LiveCommand.h"

namespace zavaz3 {

namespace {

// A new subcommand is one more line here.
constexpr std::array kSubcommands{
    Subcommand{"kiss", kKissHelp, RunKissCommand},
    Subcommand{"satnogs", kSatnogsHelp, RunSatnogsCommand},
    Subcommand{"live", kLiveHelp, RunLiveCommand},
};

void HelpWrite(std::ostream& out) {
  out << "usage:\n";
  for (const Subcommand& s : kSubcommands) out << s.help;
  out << "  zavaz3 --help | --version\n" << kFileDecodeOptionsHelp;
  out << "exit status: 0 success, 1 a file could not be read or written (the others are still\n"
         "decoded and the outputs written), 2 usage error (nothing is written)\n";
}

}  // namespace

int UsageError(CommandIo& io, std::string_view message) {
  io.err << "zavaz3: " << message << "\nTry 'zavaz3 --help'.\n";
  return kExitUsage;
}

int RunCommand(const std::vector<std::string>& args, CommandIo& io) {
  if (args.empty()) return UsageError(io, "no subcommand given");
  const std::string& first = args.front();
  if (first == "--help" || first == "-h") {
    HelpWrite(io.out);
    return kExitSuccess;
  }
  if (first == "--version") {
    io.out << "zavaz3 " << ZAVAZ3_VERSION << "\n";
    return kExitSuccess;
  }
  const std::span<const std::string> rest(args.begin() + 1, args.end());
  for (const Subcommand& s : kSubcommands) {
    if (first == s.name) {
      for (const std::string& arg : rest) {
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") {
          HelpWrite(io.out);
          return kExitSuccess;
        }
      }
      return s.run(rest, io);
    }
  }
  return UsageError(io, "unknown subcommand '" + first + "'");
}

}  // namespace zavaz3
