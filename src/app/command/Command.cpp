// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command/Command.h"

#include <array>

#include "app/command/FetchCommand.h"
#include "app/command/FileDecodeCommand.h"
#include "app/command/LiveCommand.h"
#include "output/OutputFile.h"

namespace zavaz3 {

namespace {

// A new subcommand is one more line here.
constexpr std::array kSubcommands{
    Subcommand{"kiss", kKissHelp, RunKissCommand},
    Subcommand{"satnogs", kSatnogsHelp, RunSatnogsCommand},
    Subcommand{"live", kLiveHelp, RunLiveCommand},
    Subcommand{"fetch", kFetchHelp, RunFetchCommand},
};

// Builds the help from each subcommand's help lines in table order, then the general usage, the
// option sections and the rules for outputs and exit status. The top-level --help and a
// subcommand's --help both print this same whole text.
void HelpWrite(std::ostream& out) {
  out << "usage:\n";
  for (const Subcommand& s : kSubcommands) out << s.help;
  out << "  zavaz3 --help | --version\n" << kFileDecodeOptionsHelp << kLiveOptionsHelp;
  out << "outputs: PATH \"-\" is standard output, for one output at most. Two outputs naming one\n"
         "  file, or an output naming an input file, are a usage error. A file is replaced only\n"
         "  once its new content is written completely; the live CSV and monitor are appended to.\n"
         "exit status: 0 success, 1 a file or standard output could not be read or written (the\n"
         "  others are still decoded and the outputs written), 2 usage error (nothing is "
         "written)\n";
}

// Dispatches on the first argument. Help and version are answered here with status 0, while an
// empty list or a name not in kSubcommands is a usage error with status 2.
int SubcommandRun(const std::vector<std::string>& args, CommandIo& io) {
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
  // A view into args after the subcommand name; it stays valid only while args lives, which covers
  // the call to s.run below.
  const std::span<const std::string> rest(args.begin() + 1, args.end());
  for (const Subcommand& s : kSubcommands) {
    if (first == s.name) {
      // A --help or -h anywhere before "--" prints the help and skips the subcommand, so "kiss
      // --csv out.csv -h" writes nothing. After "--" the word is left to the subcommand.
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

}  // namespace

int UsageError(CommandIo& io, std::string_view message) {
  io.err << "zavaz3: " << message << "\nTry 'zavaz3 --help'.\n";
  return kExitUsage;
}

int RunCommand(const std::vector<std::string>& args, CommandIo& io) {
  const int status = SubcommandRun(args, io);
  // What went to standard output must have arrived; an output written there by a subcommand has
  // told its failure already.
  io.out.flush();
  // Only a success becomes status 1. A usage error keeps 2 and an earlier failure keeps its own
  // status. For example, --version written to a stream that has failed gives status 1.
  if (!io.out && status == kExitSuccess) {
    io.err << "zavaz3: cannot write standard output: " << WriteFailureReason(io.out) << "\n";
    return kExitFileFailed;
  }
  return status;
}

}  // namespace zavaz3
