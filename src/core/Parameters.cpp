// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Parameters.h"

#include <algorithm>

#include "core/TelemetryDecoder.h"

namespace zavaz3 {

const ParameterGroup* GroupOf(int k) {
  if (k < 0 || k >= kParameterCount || kParameters[k].group == kNoGroup) return nullptr;
  return &kParameterGroups[kParameters[k].group];
}

namespace {

constexpr StatusWordText kObcModeWords[] = {{0, "NOMINAL"}, {128, "REDUNDANT"}};
constexpr StatusWordText kRateOffWords[] = {{2001, "OFF"}};
constexpr StatusWordText kBurnwireWords[] = {{0, "DISABLED"}, {1, "ENABLED"}};

// The text with every digit as '0': texts of one shape are alike wide where digits are.
std::string Shape(std::string text) {
  for (char& c : text) {
    if (c >= '0' && c <= '9') c = '0';
  }
  return text;
}

}  // namespace

std::span<const StatusWordText> StatusWordTexts(StatusWords words) {
  switch (words) {
    case StatusWords::None:
      break;
    case StatusWords::ObcMode:
      return kObcModeWords;
    case StatusWords::RateOff:
      return kRateOffWords;
    case StatusWords::Burnwire:
      return kBurnwireWords;
  }
  return {};
}

std::string ValueBoxText(int k, double v, char decimal_separator) {
  for (const StatusWordText& word : StatusWordTexts(kParameters[k].words)) {
    if (v == word.value) return std::string(word.text);
  }
  return ValueText(v, decimal_separator);
}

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
  for (const StatusWordText& word : StatusWordTexts(p.words)) add(std::string(word.text));
  const std::int64_t low = FieldMinimum(p.reader);
  const std::int64_t high = FieldMaximum(p.reader);
  if (p.scale == 1.0) {
    // The extremes' numbers even where a word replaces one: a box sized for them holds the rest.
    add(ValueText(static_cast<double>(low), decimal_separator));
    add(ValueText(static_cast<double>(high), decimal_separator));
    return texts;
  }
  for (std::int64_t raw = low; raw <= high; ++raw) {
    add(ValueBoxText(k, static_cast<double>(raw) * p.scale, decimal_separator));
  }
  return texts;
}

}  // namespace zavaz3
