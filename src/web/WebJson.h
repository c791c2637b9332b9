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

// The fields of a JSON object written as text, one after the other: for the texts made for
// every record, where building a document first would cost more than the rest of the work. The
// object closes when this goes. Keys are our own names, written as they are; a string value that
// needs escaping goes through the JSON library, as does the replacement of bytes that are not
// UTF-8.
class JsonFields {
 public:
  explicit JsonFields(std::string& out);
  ~JsonFields();
  JsonFields(const JsonFields&) = delete;
  JsonFields& operator=(const JsonFields&) = delete;

  JsonFields& String(std::string_view key, std::string_view utf8);
  JsonFields& Number(std::string_view key, double value);  // null when not finite
  JsonFields& Integer(std::string_view key, std::int64_t value);
  JsonFields& Integer(std::string_view key, std::optional<std::int64_t> value);  // or null
  JsonFields& Bool(std::string_view key, bool value);
  JsonFields& Time(std::string_view key, std::optional<std::int64_t> ms);  // ISO 8601, or null
  // The key of a field whose value the caller writes next, into the text returned.
  std::string& Key(std::string_view key);

 private:
  std::string& out_;
  bool first_ = true;
};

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
