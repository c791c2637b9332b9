// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Parameters.h"

namespace zavaz3 {

inline constexpr std::string_view kLimitsFileName = "limits.ini";

// How far a value is from where it belongs. The order matters: a higher level outranks a lower.
enum class AlarmLevel : std::uint8_t { Ok, Warning, Critical };

// "ok", "warning", "critical": the words of the alarm outputs and the environment of --on-alarm.
std::string_view AlarmLevelWord(AlarmLevel level);

// One level's limit of a parameter: a closed range whose outside raises the level (a missing bound
// is no bound), or the values (status words as their numbers) that raise it.
// How far past a bound a value may lie and still count as on it. Values are raw numbers times a
// scale: 165 * 0.02 is 3.3000000000000003, which the boxes show as 3.3 and which must count as
// 3.3 against a bound of 3.3.
double LimitSlack(double bound);

struct LimitRule {
  bool range = true;
  std::optional<double> low;
  std::optional<double> high;
  std::vector<double> values;

  bool Raises(double v) const;
};

struct ParameterLimits {
  std::optional<LimitRule> warning;
  std::optional<LimitRule> critical;
  int after = 1;  // records in a row outside before the level is raised

  bool Any() const { return warning || critical; }
  // The level of one value on its own, before `after` counts.
  AlarmLevel LevelOf(double v) const;
  const LimitRule* Rule(AlarmLevel level) const;
};

// The limits of every parameter, indexed as the parameter table.
struct LimitsTable {
  std::array<ParameterLimits, kParameterCount> parameters;
  bool Empty() const;
};

// A line of a limits file that was left out, and why.
struct LimitsError {
  std::string file;
  int line = 0;  // 1-based; 0: the file as a whole
  std::string why;
  // "file, line 3: why", as the window and the command tell it.
  std::string Message() const;
};

struct LimitsParse {
  LimitsTable table;
  std::vector<LimitsError> errors;
};

// Reads a limits file's text: one [section] per parameter, named as in the CSV header, with the
// keys warning, critical and after; "#" starts a comment. A line that does not parse is left out
// and told; the rest of the file holds. `file` names the file in the errors.
LimitsParse LimitsParseText(std::string_view text, const std::string& file);

// The same for a file; one that cannot be read gives an empty table and an error of line 0.
LimitsParse LimitsLoad(const std::filesystem::path& path);

// The limit as the alarm outputs show it: "3.5..4.25", "-..60", "REDUNDANT", "128,129".
std::string LimitRuleText(const LimitRule& rule, int k, char decimal_separator);

// The limit that a change to `level` reports: the rule of that level, or, back to ok, the
// innermost rule the value is now inside. Empty when the parameter has none.
std::string LimitText(const ParameterLimits& limits, int k, AlarmLevel level,
                      char decimal_separator);

// Why value v of parameter k is at `level`, with the unit: "below 3.3 V", "above 60 C"; a value
// with a status word is named by it ("REDUNDANT", "OFF"). Empty at ok.
std::string AlarmReason(const ParameterLimits& limits, int k, double v, AlarmLevel level,
                        char decimal_separator);

}  // namespace zavaz3
