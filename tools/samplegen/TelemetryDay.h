// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <random>

#include "SampleFrames.h"

namespace zavaz3::samples {

// 2024-03-10 00:00:00 UTC, the first minute of the sample day.
inline constexpr std::int64_t kSampleDayStartMs = 1710028800000;

// A spacecraft in a 95-minute low orbit with eclipses: the battery charges in the sun and
// drains in the shadow, the boards warm and cool behind it, the body tumbles slowly. The same
// seed always gives the same day.
class TelemetryDay {
 public:
  explicit TelemetryDay(std::uint32_t seed) : rng_(seed) {}

  // The housekeeping values `seconds` after the start of the day; call with rising times.
  Telemetry At(double seconds);

 private:
  int Noise(int spread);  // -spread..spread, evenly

  std::mt19937 rng_;  // its output sequence is fixed by the standard, unlike the distributions
};

}  // namespace zavaz3::samples
