// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/command/Command.h"
#include "app/command/LiveOptions.h"

namespace zavaz3 {

// Declared only so the second RunLiveCommand overload can take it by const reference without this
// header including its definition; a caller that builds one needs the full definition.
struct FetchClocks;

// The usage lines are joined only by string-literal concatenation, so each piece carries its own
// "\n". Continuation lines share one fixed indent that lines the descriptions up in a single
// column, and a new line of text must keep that indent.
inline constexpr std::string_view kLiveHelp =
    "  zavaz3 live HOST:PORT|DEVICE [options]\n"
    "                                     receive from a KISS TCP server, or from a KISS TNC on\n"
    "                                     the serial DEVICE, until SIGINT or SIGTERM, connecting\n"
    "                                     again by itself; SIGHUP reopens the CSV and monitor\n"
    "  zavaz3 live satnogs-db:NORAD [options]\n"
    "                                     take the satellite's frames from SatNOGS DB instead:\n"
    "                                     each poll brings satnogs-db-NORAD.csv in the capture\n"
    "                                     folder up to date as fetch does, and its new frames\n"
    "                                     go to the outputs as a link's would\n";
// Each option's description starts at one column, and continuation lines are indented to it. The
// figures given here (9600 baud, at most 100 waiting events, polls from 1 min to 24 h, a 10m
// default) are only text. When the code's own values change, this text must be changed by hand to
// match, or the help will say something the program does not do.
inline constexpr std::string_view kLiveOptionsHelp =
    "options of live:\n"
    "  --csv PATH           append each record's row as it is decoded (\"-\": standard output)\n"
    "  --monitor PATH       append the monitor lines as they come (\"-\": standard output)\n"
    "  --capture-dir DIR    where the daily capture files go (default: the program's folder, or\n"
    "                       ~/.local/share/zavaz3 for an installed copy)\n"
    "  --baud N             bits per second of the serial DEVICE (default 9600; 8N1, no flow\n"
    "                       control)\n"
    "  --idle-timeout S     connect again when no byte came for S seconds (default: never)\n"
    "  --alarms PATH        append each change of an alarm level as it happens (\"-\": standard\n"
    "                       output)\n"
    "  --on-alarm PROGRAM   run PROGRAM (no shell) for each change of an alarm level, the event\n"
    "                       in its environment (ZAVAZ3_TIME, ZAVAZ3_RECORD, ZAVAZ3_PARAMETER,\n"
    "                       ZAVAZ3_VALUE, ZAVAZ3_LEVEL, ZAVAZ3_LIMIT); at most 100 events wait\n"
    "  --limits FILE        the limits to check (default: limits.ini, looked for as conf.ini)\n"
    "  --http [ADDR:]PORT   serve the station's page (live values, charts of the daily\n"
    "                       captures, alarms) on ADDR (default 127.0.0.1: this computer only;\n"
    "                       0.0.0.0 or [::] for every network; default: HTTP of conf.ini)\n"
    "  --verbose, -v        tell connections (polls) and the totals on standard error, and the\n"
    "                       sharing's queue, last answer and last frame shared as they change\n"
    "  --share              share every frame received with SatNOGS DB (SiDS): each is queued\n"
    "                       in the capture folder (sids-queue.txt) until the server took it;\n"
    "                       refused frames go to sids-rejected.txt beside it\n"
    "  --callsign C, --latitude D, --longitude D, --norad N, --sids-url URL\n"
    "                       the station's settings for --share (over CALLSIGN, LATITUDE,\n"
    "                       LONGITUDE, NORAD_ID, SIDS_URL of conf.ini); degrees north and east\n"
    "                       positive\n"
    "  --poll TIME          with satnogs-db: how often to ask the DB, 1 min to 24 h (90s, 10m,\n"
    "                       1h; default 10m)\n"
    "  --since TIME         with satnogs-db: where an export that holds no frame yet starts\n"
    "                       (YYYY-MM-DD or YYYY-MM-DDTHH:MM:SSZ; default: a day back)\n"
    "  --db-url URL, --token-file PATH\n"
    "                       with satnogs-db: the DB's API and its token, as for fetch\n";

// An unattended receiver: every live frame is decoded and logged at once and appended to the
// daily capture file; a lost link is tried again by itself. A stop signal ends it cleanly with
// status 0, or 1 when anything could not be written.
int RunLiveCommand(std::span<const std::string> args, CommandIo& io);
// The same with the clocks given to the polls of SatNOGS DB: a test's, so that its pauses and
// intervals take no time.
int RunLiveCommand(std::span<const std::string> args, CommandIo& io, const FetchClocks& clocks);

}  // namespace zavaz3
