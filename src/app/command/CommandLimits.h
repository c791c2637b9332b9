// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "app/command/Command.h"
#include "limits/Limits.h"

namespace zavaz3 {

struct CommandLimits {
  LimitsTable table;
  bool unreadable = false;  // the file --limits names cannot be read (told): the command stops
};

// The limits a subcommand checks: the file of --limits, else, when an output of alarms is
// `wanted`, limits.ini where the edge found it, else none (nothing is checked, nothing told).
// Lines that do not parse are told on standard error and left out; the rest holds. --limits
// alone reads and checks its file.
CommandLimits CommandLimitsLoad(const std::string& limits_path, bool wanted, CommandIo& io);

}  // namespace zavaz3
