// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Parameters.h"

#include "core/TelemetryDecoder.h"

namespace zavaz3 {

const ParameterGroup* GroupOf(int k) {
  if (k < 0 || k >= kParameterCount || kParameters[k].group == kNoGroup) return nullptr;
  return &kParameterGroups[kParameters[k].group];
}

const StatusWord* StatusWordNamed(int k, std::string_view word) {
  for (const StatusWord& w : kStatusWords) {
    if (w.set == kParameters[k].words && w.word == word) return &w;
  }
  return nullptr;
}

std::string ValueBoxText(int k, double v, char decimal_separator) {
  if (kParameters[k].words != StatusWords::None) {
    for (const StatusWord& w : kStatusWords) {
      if (w.set == kParameters[k].words && w.value == v) return std::string(w.word);
    }
  }
  return ValueText(v, decimal_separator);
}

}  // namespace zavaz3
