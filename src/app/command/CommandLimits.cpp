// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command/CommandLimits.h"

namespace zavaz3 {

CommandLimits CommandLimitsLoad(const std::string& limits_path, bool wanted, CommandIo& io) {
  CommandLimits limits;
  // With no --limits path, the table stays empty and nothing is read or told unless an alarm
  // output is wanted and limits.ini was found. A --limits path is always read.
  if (limits_path.empty() && (!wanted || !io.limits_found)) return limits;
  LimitsParse parse =
      LimitsLoad(limits_path.empty() ? *io.limits_found : std::filesystem::path(limits_path));
  for (const LimitsError& error : parse.errors) {
    io.err << "zavaz3: " << error.Message() << "\n";
    limits.unreadable |= error.line == 0;
  }
  limits.table = std::move(parse.table);
  return limits;
}

}  // namespace zavaz3
