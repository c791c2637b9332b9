// SPDX-License-Identifier: GPL-3.0-or-later
// influx_lines_demo kiss CAPTURE.kss [LIMITS.ini]
// influx_lines_demo satnogs EXPORT.csv [LIMITS.ini]
// influx_lines_demo stations
// Prints the InfluxDB line protocol of the records that `zavaz3 kiss` or `zavaz3 satnogs` reads
// from the file, in their order, and of their alarm level changes against the limits given.
// A capture's records are of the source "file" and the station of their call sign; an export's
// of the source "satnogs" and the station that heard the frame. "stations" prints a point for
// each of a list of station names that a line could not hold as they are, and three points of
// one station and millisecond.
#include <array>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/DisplayHooks.h"
#include "core/SessionState.h"
#include "influx/InfluxLines.h"
#include "limits/AlarmWatch.h"
#include "limits/Limits.h"
#include "sources/FileLoad.h"

namespace {

using namespace zavaz3;

constexpr std::string_view kUsage =
    "usage: influx_lines_demo kiss|satnogs FILE [LIMITS.ini]\n"
    "       influx_lines_demo stations\n";

int Records(std::string_view kind, const std::string& path, const LimitsTable& limits) {
  const InfluxSource source = kind == "kiss" ? InfluxSource::File : InfluxSource::Satnogs;
  SessionState state;
  NullDisplayHooks hooks;
  state.picture_path.clear();  // a capture's picture is written nowhere
  OpenCommandReset(state, hooks);
  state.records.SetLimit(RecordStore::kNoLimit);
  LoadOptions options;
  options.line_ends = LineEnds::Keep;
  FileLoad load(state, hooks, {{path, kind == "kiss" ? InputKind::Kiss : InputKind::Satnogs}},
                options);
  bool failed = false;
  LoadRun(load, [&failed](const LoadStep& step) { failed = failed || step.failure.has_value(); });
  if (failed) {
    std::cerr << "influx_lines_demo: cannot read " << path << "\n";
    return 1;
  }
  InfluxLines lines;
  AlarmWatch watch(limits);
  std::vector<AlarmEvent> events;
  std::string out;
  std::string time_text;
  int left_out = 0;
  for (int n = 1; n <= state.records.Count(); ++n) {
    const TelemetryRecord record = state.records.Slot(n);
    const std::string station = InfluxStation(record.observer, record.source_call);
    const std::optional<std::int64_t> ms = state.records.TimeMs(n);
    events.clear();
    watch.Evaluate(record.values, n, events);
    if (!ms || !lines.RecordAppend(out, *ms, record.values, source, station)) {
      ++left_out;
      continue;
    }
    for (const AlarmEvent& event : events)
      lines.AlarmAppend(out, *ms, event, limits, source, station);
  }
  std::cout << out;
  if (left_out > 0) std::cerr << "influx_lines_demo: " << left_out << " records without a time\n";
  return std::cout.flush() ? 0 : 1;
}

// Station names as a radio or a network may give them, one point each at times 1, 2, … ms.
int Stations() {
  using namespace std::string_view_literals;
  const std::string_view names[] = {
      "plain",
      "two words",
      "a,b",
      "a=b",
      "a\\",
      "a\\,b",
      "a\\\\",
      "\"quoted\"",
      "a lone \" quote",
      "line\nbreak",
      "cr\rtab\t",
      "nul\0end"sv,
      "\x7F\xC2\x85",
      "\xFF\xFE",
      "cut\xE6\x9D",
      "\xC0\xAF",
      "Z\xC3\xBCrich \xE6\x9D\xB1\xF0\x9F\x98\x80",
      "#hash",
      " lead",
      "trail ",
      "=",
      ",",
      " ",
      "\\",
      "a\\ b",
  };
  InfluxLines lines;
  std::string out;
  std::int64_t ms = 0;
  const std::array<double, kParameterCount> values{};
  for (const std::string_view name : names) {
    lines.RecordAppend(out, ++ms, values, InfluxSource::Modem, name);
  }
  // A call sign read from a frame is Latin-1.
  lines.RecordAppend(out, ++ms, values, InfluxSource::Modem, InfluxStation("", "DL\xE9\xB0\x85"));
  lines.RecordAppend(out, ++ms, values, InfluxSource::Modem, std::string(1000, 'x'));
  // Three records of one station in one millisecond stay three points.
  ++ms;
  for (int n = 1; n <= 3; ++n) {
    std::array<double, kParameterCount> numbered{};
    numbered[ParameterIndex("Mission Counter")] = n;
    lines.RecordAppend(out, ms, numbered, InfluxSource::Modem, "plain");
  }
  std::cout << out;
  return std::cout.flush() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "stations") return Stations();
  if (args.size() < 2 || args.size() > 3 || (args[0] != "kiss" && args[0] != "satnogs")) {
    std::cerr << kUsage;
    return 2;
  }
  LimitsTable limits;
  if (args.size() == 3) {
    LimitsParse parse = LimitsLoad(args[2]);
    for (const LimitsError& error : parse.errors) std::cerr << error.Message() << "\n";
    if (!parse.errors.empty()) return 1;
    limits = parse.table;
  }
  return Records(args[0], args[1], limits);
}
