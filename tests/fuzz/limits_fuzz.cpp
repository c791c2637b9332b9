// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as limits.ini, and every value through the limits that parsed.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "limits/AlarmWatch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const zavaz3::LimitsParse parse =
      zavaz3::LimitsParseText(std::string_view(reinterpret_cast<const char*>(data), size), "l");
  for (const zavaz3::LimitsError& error : parse.errors) {
    if (error.Message().empty()) __builtin_trap();
  }
  zavaz3::AlarmWatch watch(parse.table);
  std::vector<zavaz3::AlarmEvent> events;
  zavaz3::TelemetryRecord record;
  std::string line;
  for (const double v : {-1e300, -32768.0, -0.0, 0.0, 3.3, 2001.0, 1e300, std::nan("")}) {
    record.values.fill(v);
    watch.Evaluate(record, 1, events);
  }
  for (const zavaz3::AlarmEvent& event : events) {
    zavaz3::AlarmCsvRowText(line, event, parse.table, ',');
    zavaz3::AlarmReason(parse.table.parameters[event.parameter], event.parameter, event.value,
                        event.level, '.');
  }
  return 0;
}
