// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/command/Command.h"

namespace zavaz3 {

inline constexpr std::string_view kKissHelp =
    "  zavaz3 kiss    [options] FILE...   decode KISS capture files, as \"Open KISS File\" does\n";
inline constexpr std::string_view kSatnogsHelp =
    "  zavaz3 satnogs [options] FILE...   decode SatNOGS CSV exports, as \"Open SatNOGS CSV\" "
    "does\n";
inline constexpr std::string_view kFileDecodeOptionsHelp =
    "options of kiss and satnogs:\n"
    "  --csv PATH       write the CSV export of all decoded records\n"
    "  --monitor PATH   write the frame monitor text\n"
    "  --image PATH     kiss only: write the camera picture (none is written without it)\n"
    "  --blockmap PATH  kiss only: write the block map text\n"
    "  --alarms PATH    write each change of a parameter's alarm level as a CSV row\n"
    "  --limits FILE    the limits to check (default: limits.ini, looked for as conf.ini)\n"
    "  --max-records N  keep at most N records (up to 100000000), or all; default 32767\n"
    "  --influx URL     write the records and alarm changes into InfluxDB through its write API,\n"
    "                   such as http://localhost:8086/write?db=zavaz3, 5000 lines a request\n"
    "  --influx-token-file PATH\n"
    "                   a file of yours (mode 600) with the token of --influx (default:\n"
    "                   INFLUX_TOKEN, else none)\n"
    "  --verbose, -v    tell each file and the totals on standard error\n"
    "  A file named twice (also through a link) is read once. A point --influx could not write\n"
    "  gives exit status 1; the outputs are written all the same.\n";

// The files are read in sorted order into one fresh session, through the same operations as
// the window's open commands; a file named twice is read once. An input file is never written.
int RunKissCommand(std::span<const std::string> args, CommandIo& io);
int RunSatnogsCommand(std::span<const std::string> args, CommandIo& io);

}  // namespace zavaz3
