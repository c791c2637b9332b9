// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <span>
#include <string>

#include "config/StationSettings.h"
#include "share/TelemetryPoll.h"
#include "web/WebText.h"

namespace zavaz3 {

inline constexpr int kDefaultBaud = 9600;

struct LiveOptions {
  std::string host;  // a KISS server over TCP: host and port
  int port = 0;
  std::string device;  // or a KISS TNC on a serial line: its device path
  int baud = kDefaultBaud;
  // Or the frames of SatNOGS DB ("satnogs-db:NORAD"): the satellite's, polled every `poll`.
  std::int64_t db_norad = 0;
  std::string db_url;      // ends with "/"; empty: the DB's own
  std::string token_file;  // empty: SATNOGS_DB_TOKEN
  std::chrono::seconds poll = kPollDefault;
  std::optional<SysSeconds> since;  // where an export that holds no frame yet starts
  int idle_timeout_seconds = 0;     // 0: a silent connection is kept
  std::string csv_path;
  std::string monitor_path;  // "-" is standard output
  std::string capture_dir;   // empty: the program's folder
  std::string limits_path;   // empty: limits.ini where it is found
  std::string alarms_path;   // "-" is standard output
  std::string on_alarm;      // a program run for each change of level
  bool verbose = false;
  // The station's page: "[ADDR:]PORT" to serve it on (127.0.0.1 when no address is given);
  // empty: conf.ini's HTTP, else none.
  std::optional<ListenAddress> http;
  // Sharing every frame received with the SiDS server; the station's settings given here
  // override those of conf.ini.
  bool share = false;
  StationSettings station;  // only what the options give
};

struct LiveOptionsParse {
  LiveOptions options;
  std::string error;  // set: a usage error, described
};

// The endpoint (HOST:PORT, an IPv6 address in brackets, a device path: one that starts with "/",
// or "COM" on Windows, or satnogs-db:NORAD) and the options, in any order.
LiveOptionsParse LiveOptionsParsed(std::span<const std::string> args);

// The pause before connecting again after a connection ended, when `failures` attempts since
// then have failed already: 1 s, doubling with each failure, at most 30 s.
std::chrono::milliseconds ReconnectPause(int failures);

}  // namespace zavaz3
