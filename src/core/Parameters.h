// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zavaz3 {

// How a parameter's bytes are read from the frame buffer.
enum class FieldReader : std::uint8_t { U8, S8, U16BE, S16BE, U24BE };

// Which words the value box shows in place of certain numbers.
enum class StatusWords : std::uint8_t {
  None,      // always the value text
  ObcMode,   // 0 NOMINAL, 128 REDUNDANT, anything else leaves the box as it is
  RateOff,   // 2001 OFF, anything else the value text
  Burnwire,  // 0 DISABLED, 1 ENABLED, anything else leaves the box as it is
};

// A number that a value box shows as a word.
struct StatusWord {
  StatusWords set;
  double value;
  std::string_view word;
};

inline constexpr std::array<StatusWord, 5> kStatusWords{{
    {StatusWords::ObcMode, 0, "NOMINAL"},
    {StatusWords::ObcMode, 128, "REDUNDANT"},
    {StatusWords::RateOff, 2001, "OFF"},
    {StatusWords::Burnwire, 0, "DISABLED"},
    {StatusWords::Burnwire, 1, "ENABLED"},
}};

inline constexpr int kNoGroup = -1;

struct ParameterSpec {
  std::string_view name;  // selector caption, chart legend, CSV and TLM column
  std::string_view unit;  // Latin-1; empty means the unit label is never written
  int frame_index;        // first byte in the frame buffer
  FieldReader reader;
  double scale;
  StatusWords words;
  int group;  // index into kParameterGroups, or kNoGroup
};

struct ParameterGroup {
  std::array<int, 3> members;
  int size;
  std::span<const int> Members() const { return {members.data(), static_cast<std::size_t>(size)}; }
};

inline constexpr int kParameterCount = 14;

// Groups charted together; series are drawn in member order.
inline constexpr std::array<ParameterGroup, 4> kParameterGroups{{
    {{2, 3, 0}, 2},
    {{4, 8, 9}, 3},
    {{5, 6, 0}, 2},
    {{10, 11, 12}, 3},
}};

// "\xB0" is the degree sign in Latin-1, the text encoding of everything decoded from frames.
inline constexpr std::array<ParameterSpec, kParameterCount> kParameters{{
    {"OBC ID", "", 1, FieldReader::U8, 1.0, StatusWords::ObcMode, kNoGroup},
    {"Mission Counter", "", 4, FieldReader::U24BE, 1.0, StatusWords::None, kNoGroup},
    {"Total Resets", "", 19, FieldReader::U16BE, 1.0, StatusWords::None, 0},
    {"Swap Resets", "", 21, FieldReader::U16BE, 1.0, StatusWords::None, 0},
    {"Battery Volt", "V", 23, FieldReader::U8, 0.02, StatusWords::None, 1},
    {"MCU Temp", "C", 24, FieldReader::S8, 1.0, StatusWords::None, 2},
    {"PA Temp", "C", 25, FieldReader::S8, 1.0, StatusWords::None, 2},
    {"Processor Curr", "mA", 26, FieldReader::U8, 1.0, StatusWords::None, kNoGroup},
    {"MCU Volt 3V3", "V", 27, FieldReader::U8, 0.02, StatusWords::None, 1},
    {"MCU Volt 1V2", "V", 28, FieldReader::U8, 0.02, StatusWords::None, 1},
    {"Angular Rate X", "\xB0/s", 29, FieldReader::S16BE, 1.0, StatusWords::RateOff, 3},
    {"Angular Rate Y", "\xB0/s", 31, FieldReader::S16BE, 1.0, StatusWords::RateOff, 3},
    {"Angular Rate Z", "\xB0/s", 33, FieldReader::S16BE, 1.0, StatusWords::RateOff, 3},
    {"Ant Burnwire", "", 35, FieldReader::U8, 1.0, StatusWords::Burnwire, kNoGroup},
}};

// Frame bytes 7..12 hold the call sign, 13..18 the spacecraft name.
inline constexpr int kSourceCallIndex = 7;
inline constexpr int kSourceNameIndex = 13;
inline constexpr int kSourceTextLength = 6;
inline constexpr int kTelemetryFrameLength = 35;

constexpr int FieldWidth(FieldReader reader) {
  switch (reader) {
    case FieldReader::U8:
    case FieldReader::S8:
      return 1;
    case FieldReader::U16BE:
    case FieldReader::S16BE:
      return 2;
    case FieldReader::U24BE:
      return 3;
  }
  return 0;
}

constexpr bool GroupsAreConsistent() {
  for (int g = 0; g < static_cast<int>(kParameterGroups.size()); ++g) {
    const ParameterGroup& group = kParameterGroups[g];
    if (group.size < 2 || group.size > 3) return false;
    for (int i = 0; i < group.size; ++i) {
      if (kParameters[group.members[i]].group != g) return false;
    }
  }
  for (int k = 0; k < kParameterCount; ++k) {
    const int g = kParameters[k].group;
    if (g == kNoGroup) continue;
    bool listed = false;
    for (int i = 0; i < kParameterGroups[g].size; ++i)
      listed |= kParameterGroups[g].members[i] == k;
    if (!listed) return false;
  }
  return true;
}

constexpr bool FieldsFitTheFrame() {
  for (const ParameterSpec& p : kParameters) {
    if (p.frame_index < 1 || p.frame_index + FieldWidth(p.reader) - 1 > kTelemetryFrameLength) {
      return false;
    }
  }
  return true;
}

// The value boxes are sized from every raw value of a field with decimals: 65,536 at most.
constexpr bool ScaledFieldsAreShort() {
  for (const ParameterSpec& p : kParameters) {
    if (p.scale != 1.0 && FieldWidth(p.reader) > 2) return false;
  }
  return true;
}

static_assert(GroupsAreConsistent(), "every member of a group must name that group");
static_assert(FieldsFitTheFrame(), "every field lies inside the 35-byte telemetry frame");
static_assert(ScaledFieldsAreShort(), "a field with decimals has at most 16 bits");

// The least and the greatest raw value of a field.
constexpr std::int64_t FieldMinimum(FieldReader reader) {
  switch (reader) {
    case FieldReader::S8:
      return -128;
    case FieldReader::S16BE:
      return -32768;
    default:
      return 0;
  }
}
constexpr std::int64_t FieldMaximum(FieldReader reader) {
  switch (reader) {
    case FieldReader::S8:
      return 127;
    case FieldReader::S16BE:
      return 32767;
    default:
      return (std::int64_t{1} << (8 * FieldWidth(reader))) - 1;
  }
}

// The index of the parameter with this name (as in the CSV header), or -1.
constexpr int ParameterIndex(std::string_view name) {
  for (int k = 0; k < kParameterCount; ++k) {
    if (kParameters[k].name == name) return k;
  }
  return -1;
}

static_assert(ParameterIndex("OBC ID") == 0 && ParameterIndex("Ant Burnwire") == 13);

// The parameter's name as a key of the machine outputs (JSON, database fields): lower case, "_"
// for each space ("battery_volt").
std::string ParameterKey(int k);

// The index of the parameter with this key or name, or -1.
int ParameterIndexOfKey(std::string_view key_or_name);

// The status word the value box shows for value v of parameter k, or nullptr.
const StatusWord* StatusWordOf(int k, double v);

// The value that status word `word` stands for in parameter k, if it is one of its words.
const StatusWord* StatusWordNamed(int k, std::string_view word);

// The group parameter k belongs to, or nullptr.
const ParameterGroup* GroupOf(int k);

// The text the value box shows for value v of parameter k: its status word, or the number when
// the value has none.
std::string ValueBoxText(int k, double v, char decimal_separator);

// Texts of which one, its digits all written as the font's widest digit, is as wide as the widest
// text the value box of parameter k can show: its status words, and numbers of each shape (sign,
// digits, separator) that can be the widest. Whole numbers take the field's extremes, as a number
// is never narrower than one with fewer digits; a scale that gives decimals takes one number of
// each shape among every raw value.
std::vector<std::string> ValueBoxWidestTexts(int k, char decimal_separator);

}  // namespace zavaz3
