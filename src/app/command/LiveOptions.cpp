// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command/LiveOptions.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

#include "app/command/Options.h"

namespace zavaz3 {

namespace {

// The whole text must be one decimal number in low..high inclusive. A sign-free "9600" passes, but
// "9600x" fails because from_chars stops at the 'x' before the end, and a number too big for int
// fails with result_out_of_range. An in-range parse that misses the bounds still stores the number
// in `number`, so the caller must set an error.
bool NumberParsed(std::string_view text, int& number, int low, int high) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  return ec == std::errc{} && end == text.data() + text.size() && number >= low && number <= high;
}

// "host:port" or "[v6 address]:port".
bool EndpointParsed(std::string_view text, LiveOptions& options) {
  // The last colon splits host from port, so a bracketed IPv6 address keeps its own colons. For
  // example, "[::1]:8000" splits into "[::1]" and "8000", and the host then becomes "::1".
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view host = text.substr(0, colon);
  // Brackets are stripped only when both are present. "[]:80" leaves an empty host, which fails
  // below.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  options.host = host;
  // An empty host (from ":80") fails, and so does a port outside 1..65535, such as "host:0" or
  // "host:".
  return !host.empty() && NumberParsed(text.substr(colon + 1), options.port, 1, 65535);
}

constexpr std::string_view kDbScheme = "satnogs-db:";

// "satnogs-db:NORAD".
bool DbSourceParsed(std::string_view text, LiveOptions& options) {
  // Reached only after the caller's starts_with(kDbScheme), so the prefix is there to remove.
  text.remove_prefix(kDbScheme.size());
  // Zero is excluded because db_norad == 0 marks a link source in SourceOptionsCheck.
  // "satnogs-db:" with no digits fails at from_chars.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), options.db_norad);
  return ec == std::errc{} && end == text.data() + text.size() && options.db_norad >= 1 &&
         options.db_norad <= 999999999;
}

// The options that only one kind of source takes: a usage error when the other is given them.
std::string SourceOptionsCheck(const LiveOptions& o, const std::string& idle_timeout,
                               std::span<const std::pair<const char*, const std::string*>> db) {
  // This is a link source (host or device). The error names the first DB-only option in the order
  // of `db`.
  if (o.db_norad == 0) {
    for (const auto& [name, value] : db) {
      if (!value->empty()) return std::string(name) + " goes with satnogs-db:NORAD";
    }
    return {};
  }
  // This is the DB source, which has no connection to share back or keep alive.
  if (o.share) return "--share goes with a KISS link: frames of SatNOGS DB are not shared back";
  if (!idle_timeout.empty()) return "--idle-timeout goes with a KISS link";
  return {};
}

// Checked after the DB scheme and before HOST:PORT, so "/dev/ttyUSB0" is a device even if it held
// a colon. The "COM" prefix is matched case-sensitively.
bool IsDevicePath(std::string_view text) {
#ifdef _WIN32
  if (text.substr(0, 3) == "COM") return true;
#endif
  return text.substr(0, 1) == "/";
}

}  // namespace

// Each check after OptionsParse runs only while `error` is still empty, so the first problem found
// is the one reported. Numeric options are collected as text first and range-checked afterwards.
LiveOptionsParse LiveOptionsParsed(std::span<const std::string> args) {
  LiveOptionsParse parse;
  LiveOptions& o = parse.options;
  std::string baud;
  std::string idle_timeout;
  std::string http;
  std::string poll, since;
  // The station's settings, parsed by the rules of conf.ini.
  std::string callsign, latitude, longitude, norad, sids_url;
  const Option options[] = {
      {"--csv", "", &o.csv_path},
      {"--monitor", "", &o.monitor_path},
      {"--capture-dir", "", &o.capture_dir},
      {"--limits", "", &o.limits_path},
      {"--alarms", "", &o.alarms_path},
      {"--on-alarm", "", &o.on_alarm, nullptr, "a program"},
      {"--baud", "", &baud, nullptr, "a number"},
      {"--idle-timeout", "", &idle_timeout, nullptr, "a number of seconds"},
      {"--http", "", &http, nullptr, "[ADDR:]PORT"},
      {"--verbose", "-v", nullptr, &o.verbose},
      {"--share", "", nullptr, &o.share},
      {"--callsign", "", &callsign, nullptr, "a callsign"},
      {"--latitude", "", &latitude, nullptr, "degrees"},
      {"--longitude", "", &longitude, nullptr, "degrees"},
      {"--norad", "", &norad, nullptr, "a NORAD ID"},
      {"--sids-url", "", &sids_url, nullptr, "a URL"},
      {"--db-url", "", &o.db_url, nullptr, "a URL"},
      {"--token-file", "", &o.token_file},
      {"--poll", "", &poll, nullptr, "a time"},
      {"--since", "", &since, nullptr, "a time"},
  };
  o.station.sids_url.clear();  // none given: conf.ini's or the default
  std::vector<std::string> endpoints;
  // The words that are not options land in `endpoints`, and exactly one is required.
  if ((parse.error = OptionsParse(args, options, endpoints)).empty()) {
    if (endpoints.empty()) {
      parse.error = "no HOST:PORT or device given";
    } else if (endpoints.size() > 1) {
      parse.error = "more than one HOST:PORT or device given";
    } else if (endpoints[0].starts_with(kDbScheme)) {
      if (!DbSourceParsed(endpoints[0], o)) {
        parse.error = "'" + endpoints[0] + "' is not satnogs-db:NORAD with a NORAD ID 1..999999999";
      }
    } else if (IsDevicePath(endpoints[0])) {
      o.device = endpoints[0];
    } else if (!EndpointParsed(endpoints[0], o)) {
      parse.error = "'" + endpoints[0] + "' is not HOST:PORT with a port 1..65535, nor a device";
    }
  }
  // The range is checked before the source kind, so "--baud 10 host:1" reports the range, while
  // "--baud 9600 host:1" fails later at the serial-device check.
  if (parse.error.empty() && !baud.empty() && !NumberParsed(baud, o.baud, 50, 4000000)) {
    parse.error = "--baud takes a number of bits per second, 50..4000000";
  }
  if (parse.error.empty() && !idle_timeout.empty() &&
      !NumberParsed(idle_timeout, o.idle_timeout_seconds, 1, 86400)) {
    parse.error = "--idle-timeout takes a number of seconds, 1..86400";
  }
  // The assignment both stores the parsed address and tests it. An empty optional means the text
  // was rejected.
  if (parse.error.empty() && !http.empty() && !(o.http = ListenAddressParse(http))) {
    parse.error =
        "--http takes [ADDR:]PORT: a port 1..65535, after an IP address and \":\" "
        "to listen on more than 127.0.0.1 (\"0.0.0.0:8080\", \"[::]:8080\")";
  }
  // This array, kKeys and kWanted are matched by index k, so all three must keep the same order
  // and length.
  const std::pair<const char*, const std::string*> station[] = {{"--callsign", &callsign},
                                                                {"--latitude", &latitude},
                                                                {"--longitude", &longitude},
                                                                {"--norad", &norad},
                                                                {"--sids-url", &sids_url}};
  static constexpr const char* kKeys[] = {"CALLSIGN", "LATITUDE", "LONGITUDE", "NORAD_ID",
                                          "SIDS_URL"};
  static constexpr const char* kWanted[] = {
      "a callsign", "degrees -90..90, north positive", "degrees -180..180, east positive",
      "a NORAD ID 1..999999999", "an http:// or https:// URL"};
  // Options left empty are skipped, so they do not override conf.ini. StationSettingTake applies
  // conf.ini's own key names and rules.
  for (std::size_t k = 0; k < std::size(station) && parse.error.empty(); ++k) {
    if (station[k].second->empty()) continue;
    if (!StationSettingTake(o.station, kKeys[k], *station[k].second)) {
      parse.error = std::string(station[k].first) + " takes " + kWanted[k];
    }
  }
  if (parse.error.empty() && !baud.empty() && o.device.empty()) {
    parse.error = "--baud goes with a serial device";
  }
  const std::pair<const char*, const std::string*> db[] = {{"--db-url", &o.db_url},
                                                           {"--token-file", &o.token_file},
                                                           {"--poll", &poll},
                                                           {"--since", &since}};
  // Which options go with which source is checked only after every value has parsed.
  if (parse.error.empty()) parse.error = SourceOptionsCheck(o, idle_timeout, db);
  if (parse.error.empty() && !poll.empty()) {
    // An interval that parses but is shorter than kPollShortest is rejected as well.
    const std::optional<std::chrono::seconds> interval = PollIntervalParsed(poll);
    if (!interval || *interval < kPollShortest) {
      parse.error = "--poll takes a time from 1 min to 24 h: 90s, 10m, 1h";
    } else {
      o.poll = *interval;
    }
  }
  // As with --http, the assignment stores the time and tests it in one step.
  if (parse.error.empty() && !since.empty() && !(o.since = FetchTimeParsed(since))) {
    parse.error = "--since takes YYYY-MM-DD or YYYY-MM-DDTHH:MM:SSZ";
  }
  if (!o.db_url.empty() && o.db_url.back() != '/') o.db_url.push_back('/');
  return parse;
}

// Starting at 1 s, the pause doubles once per failure. 0 failures give 1 s, 4 give 16 s, and 5
// give 32 s, which is capped to 30 s. The loop stops once the cap is reached, so a large
// `failures` neither loops long nor overflows, and a negative value gives 1 s.
std::chrono::milliseconds ReconnectPause(int failures) {
  constexpr std::chrono::milliseconds kFirst{1000};
  constexpr std::chrono::milliseconds kLongest{30000};
  std::chrono::milliseconds pause = kFirst;
  for (int k = 0; k < failures && pause < kLongest; ++k) pause *= 2;
  return std::min(pause, kLongest);
}

}  // namespace zavaz3
