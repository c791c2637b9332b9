// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command/Options.h"

namespace zavaz3 {

namespace {

// Returns the first option in span order whose name or alias equals `name`; an empty alias is
// skipped, so it never matches an empty name.
const Option* OptionNamed(std::span<const Option> options, std::string_view name) {
  for (const Option& option : options) {
    if (option.name == name || (!option.alias.empty() && option.alias == name)) return &option;
  }
  return nullptr;
}

}  // namespace

std::string OptionsParse(std::span<const std::string> args, std::span<const Option> options,
                         std::vector<std::string>& operands) {
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // A lone "-" and an empty argument are shorter than two characters, so they are operands;
    // after "--" every argument is one.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      operands.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    // Without '=', `equals` is npos and substr keeps the whole argument as the name;
    // "--csv=out.csv" gives the name "--csv" and the value "out.csv".
    const std::size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    const Option* option = OptionNamed(options, name);
    // Parsing stops at the first error; operands met before it stay in `operands`.
    if (option == nullptr) return "unknown option '" + std::string(name) + "'";
    if (option->flag != nullptr) {
      if (equals != std::string_view::npos) return std::string(name) + " takes no value";
      *option->flag = true;
      continue;
    }
    std::string value;
    if (equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is taken as the value even when it starts with '-', and it is not seen
      // again as an operand.
      value = args[++i];
    }
    // Both "--csv=" and a value option as the last argument end here with an empty value.
    if (value.empty()) return std::string(name) + " needs " + std::string(option->needs);
    *option->value = std::move(value);
  }
  return {};
}

}  // namespace zavaz3
