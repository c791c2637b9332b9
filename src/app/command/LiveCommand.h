// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include "app/command/Command.h"

namespace zavaz3 {

inline constexpr std::string_view kLiveHelp =
    "  zavaz3 live HOST:PORT [--csv PATH] [--monitor PATH] [--capture-dir DIR] [-v]\n"
    "                                     receive from a KISS TCP server until SIGINT or SIGTERM,\n"
    "                                     connecting again by itself; daily capture files go to\n"
    "                                     DIR (default: the program's folder), monitor lines are\n"
    "                                     appended to PATH as they come, the CSV is written at\n"
    "                                     the end\n";

struct LiveOptions {
  std::string host;
  int port = 0;
  std::string csv_path;  // "-" is standard output, as for the monitor
  std::string monitor_path;
  std::string capture_dir;  // empty: the program's folder
  bool verbose = false;
};

struct LiveOptionsParse {
  LiveOptions options;
  std::string error;  // set: a usage error, described
};

// HOST:PORT (an IPv6 address in brackets) and the options, in any order.
LiveOptionsParse LiveOptionsParsed(std::span<const std::string> args);

// The pause before connecting again after a connection ended, when `failures` attempts since
// then have failed already: 1 s, doubling with each failure, at most 30 s.
std::chrono::milliseconds ReconnectPause(int failures);

// An unattended receiver: every live frame is decoded, logged and appended to the daily capture
// file; a lost connection is tried again by itself. A stop signal ends it cleanly with status 0.
int RunLiveCommand(std::span<const std::string> args, CommandIo& io);

}  // namespace zavaz3
