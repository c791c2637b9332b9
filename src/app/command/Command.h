// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sources/ByteReader.h"

namespace zavaz3 {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFileFailed = 1;  // an input could not be read or an output written
inline constexpr int kExitUsage = 2;

// Where a subcommand talks to, and what the edge of the program read from its surroundings.
struct CommandIo {
  std::ostream& out;  // standard output: help, version and every output named "-"
  std::ostream& err;
  char decimal_separator = '.';
  InputOpener open_input = FileInputOpen;  // how input files are opened; tests pass their own
  // limits.ini as the edge found it beside conf.ini's places; none: no limits unless --limits.
  std::optional<std::filesystem::path> limits_found = std::nullopt;
};

// One subcommand of `zavaz3`: its name, its lines of the help text and its entry, which gets
// the arguments after the name and returns the exit status.
struct Subcommand {
  std::string_view name;
  std::string_view help;
  int (*run)(std::span<const std::string> args, CommandIo& io);
};

// Runs `zavaz3` with its arguments (without the program name) and returns the exit status;
// anything written to out that did not arrive makes it kExitFileFailed.
int RunCommand(const std::vector<std::string>& args, CommandIo& io);

// Writes "zavaz3: <message>" and the hint to --help to err; returns kExitUsage.
int UsageError(CommandIo& io, std::string_view message);

}  // namespace zavaz3
