// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/command/Command.h"

namespace zavaz3 {

struct FetchClocks;

inline constexpr std::string_view kFetchHelp =
    "  zavaz3 fetch NORAD -o FILE [--since TIME] [--until TIME] [--db-url URL]\n"
    "        [--token-file PATH]\n"
    "                                     download the satellite's frames from SatNOGS DB into\n"
    "                                     the export FILE, or bring FILE up to date: only frames\n"
    "                                     newer than those held (and older, when --since reaches\n"
    "                                     further back) are asked for; TIME is YYYY-MM-DD or\n"
    "                                     YYYY-MM-DDTHH:MM:SSZ; the API token comes from\n"
    "                                     --token-file (your own, readable by you only) or\n"
    "                                     SATNOGS_DB_TOKEN\n";

// The API token of SatNOGS DB: from the file, the user's own that only they may read, or from
// SATNOGS_DB_TOKEN. Nothing, with the reason in `why`, when neither gives one or the file fails.
std::optional<std::string> DbTokenRead(const std::string& path, std::string& why);

// Downloads and merges; status 0 when FILE is complete, 1 when the token was refused, the
// network failed (what came is kept), the server kept asking to wait (429) for longer than a
// fetch waits, a link led away from the DB, or FILE could not be written; 2 for a usage error.
int RunFetchCommand(std::span<const std::string> args, CommandIo& io);
// The same with the clocks given: a test's, so that its pauses take no time.
int RunFetchCommand(std::span<const std::string> args, CommandIo& io, const FetchClocks& clocks);

}  // namespace zavaz3
