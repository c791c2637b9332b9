// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/Parameters.h"
#include "limits/AlarmWatch.h"
#include "limits/Limits.h"

namespace zavaz3 {

// JSON written as text, for the texts made for every record, where building a document first
// would cost more than the rest of the work. A string that needs escaping goes through the JSON
// library, as do the replacement of bytes that are not UTF-8.
void JsonStringAppend(std::string& out, std::string_view utf8);
void JsonNumberAppend(std::string& out, double value);  // null when not finite
void JsonIntegerAppend(std::string& out, std::int64_t value);
void JsonTimeAppend(std::string& out, std::optional<std::int64_t> ms);  // ISO 8601, or null

// The fourteen parameters as the page learns them once: name, key, unit, group, status words and
// limits; and the groups.
nlohmann::json ParametersJson(const LimitsTable& limits);

// A record as the page shows it: its number, time, source label and, per parameter, its key,
// value, the text of its CSV column, its status word, its level and, outside ok, the limit
// crossed and why.
struct RecordView {
  std::int64_t number = 0;
  std::optional<std::int64_t> ms;
  std::string source;  // Latin-1, as decoded
  std::array<double, kParameterCount> values{};
  RecordLevels levels;
};
void RecordJsonAppend(std::string& out, const RecordView& record, const LimitsTable& limits,
                      char decimal_separator);

// A change of alarm level, with the time of its record.
nlohmann::json AlarmJson(const AlarmEvent& event, std::optional<std::int64_t> ms,
                         const LimitsTable& limits, char decimal_separator);

}  // namespace zavaz3
