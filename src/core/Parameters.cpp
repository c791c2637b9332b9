// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Parameters.h"

#include "core/TelemetryDecoder.h"

namespace zavaz3 {

const ParameterGroup* GroupOf(int k) {
  if (k < 0 || k >= kParameterCount || kParameters[k].group == kNoGroup) return nullptr;
  return &kParameterGroups[kParameters[k].group];
}

std::string ValueBoxText(int k, double v, char decimal_separator) {
  switch (kParameters[k].words) {
    case StatusWords::None:
      break;
    case StatusWords::ObcMode:
      if (v == 0) return "NOMINAL";
      if (v == 128) return "REDUNDANT";
      break;
    case StatusWords::RateOff:
      if (v == 2001) return "OFF";
      break;
    case StatusWords::Burnwire:
      if (v == 0) return "DISABLED";
      if (v == 1) return "ENABLED";
      break;
  }
  return ValueText(v, decimal_separator);
}

}  // namespace zavaz3
