// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command/DecodeOptions.h"

#include <string>

#include "app/command/Options.h"

namespace zavaz3 {

DecodeOptionsParse DecodeOptionsParsed(std::span<const std::string> args, bool with_picture) {
  DecodeOptionsParse parse;
  DecodeOptions& o = parse.options;
  const Option options[] = {
      {"--csv", "", &o.csv_path},
      {"--monitor", "", &o.monitor_path},
      {"--image", "", &o.picture_path},
      {"--blockmap", "", &o.blockmap_path},
      {"--limits", "", &o.limits_path},
      {"--alarms", "", &o.alarms_path},
      {"--verbose", "-v", nullptr, &o.verbose},
  };
  parse.error = OptionsParse(args, options, o.files);
  if (!parse.error.empty()) return parse;
  if (!with_picture && !(o.picture_path.empty() && o.blockmap_path.empty())) {
    parse.error = std::string(o.picture_path.empty() ? "--blockmap" : "--image") +
                  " is an option of kiss only";
  } else if (o.files.empty()) {
    parse.error = "no input file given";
  }
  return parse;
}

}  // namespace zavaz3
