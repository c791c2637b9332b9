// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Parameters.h"

#include <algorithm>

#include "core/TelemetryDecoder.h"

namespace zavaz3 {

// An index outside 0..kParameterCount-1 or a parameter with no group gives nullptr rather than
// reading past the tables.
const ParameterGroup* GroupOf(int k) {
  if (k < 0 || k >= kParameterCount || kParameters[k].group == kNoGroup) return nullptr;
  return &kParameterGroups[kParameters[k].group];
}

namespace {

// The text with every digit as '0': texts of one shape are alike wide where digits are.
std::string Shape(std::string text) {
  // "-12.5" becomes "-00.0", so two values of one shape count as one candidate width.
  for (char& c : text) {
    if (c >= '0' && c <= '9') c = '0';
  }
  return text;
}

}  // namespace

// k is not range-checked and must be a valid index; a parameter whose set is None matches no
// entry, since no status word belongs to None.
const StatusWord* StatusWordNamed(int k, std::string_view word) {
  for (const StatusWord& w : kStatusWords) {
    if (w.set == kParameters[k].words && w.word == word) return &w;
  }
  return nullptr;
}

// Only ASCII A–Z are lowered and only spaces replaced: "MCU Volt 3V3" gives "mcu_volt_3v3".
std::string ParameterKey(int k) {
  std::string key(kParameters[k].name);
  for (char& c : key) {
    if (c == ' ') c = '_';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

// Each candidate is tried as key and as name, so "battery_volt" and "Battery Volt" both give 4.
int ParameterIndexOfKey(std::string_view key_or_name) {
  for (int k = 0; k < kParameterCount; ++k) {
    if (ParameterKey(k) == key_or_name || kParameters[k].name == key_or_name) return k;
  }
  return -1;
}

// Compares the value exactly: 128.0 of OBC ID gives REDUNDANT, while 127.5 finds no word.
const StatusWord* StatusWordOf(int k, double v) {
  if (kParameters[k].words == StatusWords::None) return nullptr;
  for (const StatusWord& w : kStatusWords) {
    if (w.set == kParameters[k].words && w.value == v) return &w;
  }
  return nullptr;
}

std::string ValueBoxText(int k, double v, char decimal_separator) {
  if (const StatusWord* word = StatusWordOf(k, v)) return std::string(word->word);
  return ValueText(v, decimal_separator);
}

// Keeps the first text of each shape; the status words come first, so they are never dropped for a
// number.
std::vector<std::string> ValueBoxWidestTexts(int k, char decimal_separator) {
  const ParameterSpec& p = kParameters[k];
  std::vector<std::string> texts;
  std::vector<std::string> shapes;
  const auto add = [&](std::string text) {
    std::string shape = Shape(text);
    if (std::find(shapes.begin(), shapes.end(), shape) != shapes.end()) return;
    shapes.push_back(std::move(shape));
    texts.push_back(std::move(text));
  };
  for (const StatusWord& w : kStatusWords) {
    if (w.set == p.words) add(std::string(w.word));
  }
  const std::int64_t low = FieldMinimum(p.reader);
  const std::int64_t high = FieldMaximum(p.reader);
  // Angular Rate X, for instance, yields "OFF", "-32768" and "32767".
  if (p.scale == 1.0) {
    // The extremes' numbers even where a word replaces one: a box sized for them holds the rest.
    add(ValueText(static_cast<double>(low), decimal_separator));
    add(ValueText(static_cast<double>(high), decimal_separator));
    return texts;
  }
  // ScaledFieldsAreShort bounds this loop to 65,536 steps; Battery Volt walks raw 0..255 at 0.02
  // each.
  for (std::int64_t raw = low; raw <= high; ++raw) {
    add(ValueBoxText(k, static_cast<double>(raw) * p.scale, decimal_separator));
  }
  return texts;
}

}  // namespace zavaz3
