// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command/DecodeOptions.h"

#include <array>
#include <string_view>

namespace zavaz3 {

namespace {

struct PathOption {
  std::string_view name;
  std::string DecodeOptions::*target;
  bool picture_only;
};

constexpr std::array kPathOptions{
    PathOption{"--csv", &DecodeOptions::csv_path, false},
    PathOption{"--monitor", &DecodeOptions::monitor_path, false},
    PathOption{"--image", &DecodeOptions::picture_path, true},
    PathOption{"--blockmap", &DecodeOptions::blockmap_path, true},
};

const PathOption* PathOptionNamed(std::string_view name) {
  for (const PathOption& option : kPathOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

}  // namespace

DecodeOptionsParse DecodeOptionsParsed(std::span<const std::string> args, bool with_picture) {
  DecodeOptionsParse parse;
  DecodeOptions& options = parse.options;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      options.files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg == "--verbose" || arg == "-v") {
      options.verbose = true;
      continue;
    }
    // "--csv PATH" or "--csv=PATH".
    const std::size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    const PathOption* option = PathOptionNamed(name);
    if (option == nullptr || (option->picture_only && !with_picture)) {
      parse.error = option == nullptr ? "unknown option '" + std::string(name) + "'"
                                      : std::string(name) + " is an option of kiss only";
      return parse;
    }
    std::string value;
    if (equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    }
    if (value.empty()) {
      parse.error = std::string(name) + " needs a path";
      return parse;
    }
    options.*(option->target) = value;
  }
  if (options.files.empty()) parse.error = "no input file given";
  return parse;
}

}  // namespace zavaz3
