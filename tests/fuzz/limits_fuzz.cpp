// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as limits.ini, and every value through the limits that parsed.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "limits/AlarmWatch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // "l" is the file name the error messages are built with.
  const zavaz3::LimitsParse parse =
      zavaz3::LimitsParseText(std::string_view(reinterpret_cast<const char*>(data), size), "l");
  for (const zavaz3::LimitsError& error : parse.errors) {
    if (error.Message().empty()) __builtin_trap();
  }
  zavaz3::AlarmWatch watch(parse.table);
  std::vector<zavaz3::AlarmEvent> events;
  zavaz3::TelemetryRecord record;
  std::string line;
  // Every parameter gets the same value, from the extremes through negative zero to NaN, each
  // evaluated as record 1.
  for (const double v : {-1e300, -32768.0, -0.0, 0.0, 3.3, 2001.0, 1e300, std::nan("")}) {
    record.values.fill(v);
    watch.Evaluate(record, 1, events);
  }
  // Quiet, from raw values, agrees with Evaluate on the values the store scales them to.
  bool after_one = true;
  // True only when every parameter has after equal to 1.
  for (const zavaz3::ParameterLimits& p : parse.table.parameters) after_one &= p.after == 1;
  zavaz3::RecordStore store;
  std::array<double, zavaz3::kParameterCount> values;
  for (const std::int32_t r : {std::numeric_limits<std::int32_t>::min(), -32768, -1, 0, 1, 128, 165,
                               2001, 32767, std::numeric_limits<std::int32_t>::max()}) {
    zavaz3::RawValues raw;
    raw.fill(r);
    store.ResetCount();
    store.AppendRaw("", "", "", raw);
    store.ValuesRead(1, values);
    // A new watch for each raw value, so no state from an earlier value carries over.
    zavaz3::AlarmWatch fresh(parse.table);
    const bool quiet = fresh.Quiet(raw);
    const bool raised = fresh.Evaluate(values, 1, events).Any();
    // Quiet must mean Evaluate raises nothing; when every after is 1, not quiet must mean it
    // raises something.
    if (quiet ? raised : after_one && !raised) __builtin_trap();
  }
  for (const zavaz3::AlarmEvent& event : events) {
    // Formats every collected event only to run the text builders on it; their results are not
    // checked.
    zavaz3::AlarmCsvRowText(line, event, parse.table, ',');
    zavaz3::AlarmReason(parse.table.parameters[event.parameter], event.parameter, event.value,
                        event.level, '.');
  }
  return 0;
}
