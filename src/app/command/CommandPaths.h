// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zavaz3 {

// An output of a subcommand as the user named it: the option and its path ("" when it is not
// wanted, "-" for standard output).
struct NamedOutput {
  std::string_view option;
  std::string path;
};

// Two paths name one file when they are one path once links are followed (a link to a file not
// made yet too), or when they reach one file (hard links).

// Why the outputs cannot be written as asked, a usage error: more than one goes to standard
// output, two name one file, or one names an input file. Nothing when they can.
std::optional<std::string> OutputsClash(std::span<const NamedOutput> outputs,
                                        std::span<const std::string> inputs);

// The files in the order given, each file once: a later name of a file named before is left out
// and told on `err`.
std::vector<std::string> FilesOnce(const std::vector<std::string>& files, std::ostream& err);

}  // namespace zavaz3
