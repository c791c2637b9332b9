// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zavaz3 {

// One option of a subcommand: a flag ("--verbose", "-v"), or an option with a value given as
// "--csv PATH" or "--csv=PATH".
struct Option {
  std::string_view name;
  std::string_view alias;             // a short form, or ""
  std::string* value = nullptr;       // set for an option with a value
  bool* flag = nullptr;               // set for a flag
  std::string_view needs = "a path";  // what a missing value is said to be
};

// Parses the arguments of a subcommand: options may stand before, between or after the
// operands, "--" ends them, and "-" alone is an operand. Returns the usage error in words, or an
// empty text when the arguments are fine.
std::string OptionsParse(std::span<const std::string> args, std::span<const Option> options,
                         std::vector<std::string>& operands);

}  // namespace zavaz3
