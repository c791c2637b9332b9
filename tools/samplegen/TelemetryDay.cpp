// SPDX-License-Identifier: GPL-3.0-or-later
#include "TelemetryDay.h"

#include <algorithm>
#include <cmath>

namespace zavaz3::samples {

namespace {

constexpr double kOrbitSeconds = 94.6 * 60;
constexpr double kSunlitFraction = 0.63;  // the rest of each orbit is eclipse
constexpr double kPi = 3.14159265358979323846;
constexpr std::uint32_t kMissionCounterAtStart = 1843200;
// The on-board computer restarts once in the afternoon; the gyro is off over a stretch of the
// evening to save power.
constexpr double kResetAt = 15.5 * 3600;
constexpr double kGyroOffFrom = 19 * 3600;
constexpr double kGyroOffUntil = 19.75 * 3600;

// 0 at sunrise, rising through the sunlit part of the orbit, then the eclipse.
double OrbitPhase(double seconds) {
  return std::fmod(seconds + 0.2 * kOrbitSeconds, kOrbitSeconds) / kOrbitSeconds;
}

double BatteryVolt(double phase) {
  if (phase < kSunlitFraction) {
    const double in_sun = phase / kSunlitFraction;  // charging flattens towards the end voltage
    return 3.78 + 0.36 * (1 - std::exp(-4 * in_sun));
  }
  const double in_shadow = (phase - kSunlitFraction) / (1 - kSunlitFraction);
  return 3.78 + 0.36 * (1 - std::exp(-4.0)) - 0.35 * in_shadow;
}

}  // namespace

int TelemetryDay::Noise(int spread) {
  return static_cast<int>(rng_() % static_cast<std::uint32_t>(2 * spread + 1)) - spread;
}

Telemetry TelemetryDay::At(double seconds) {
  const double phase = OrbitPhase(seconds);
  // Temperatures follow the sun a quarter orbit late.
  const double warmth = std::sin(2 * kPi * (phase - 0.25));
  Telemetry t;
  t.obc_id = 0;
  t.mission_counter = kMissionCounterAtStart + static_cast<std::uint32_t>(seconds);
  t.total_resets = seconds < kResetAt ? 17 : 18;
  t.swap_resets = 3;
  t.battery_volt = BatteryVolt(phase) + 0.02 * Noise(1);
  t.mcu_temp = static_cast<int>(std::lround(9 + 13 * warmth)) + Noise(1);
  t.pa_temp = static_cast<int>(std::lround(5 + 17 * warmth)) + Noise(1);
  t.processor_curr = 46 + Noise(4) + (phase < kSunlitFraction ? 6 : 0);
  t.volt_3v3 = 3.30 + 0.02 * Noise(1);
  t.volt_1v2 = 1.20;
  const double w = 2 * kPi * seconds / 1800;
  t.rates = {static_cast<std::int16_t>(std::lround(140 * std::sin(w)) + Noise(3)),
             static_cast<std::int16_t>(std::lround(-60 + 45 * std::cos(0.7 * w)) + Noise(3)),
             static_cast<std::int16_t>(std::lround(25 * std::sin(0.3 * w + 1)) + Noise(2))};
  // Now and then one reading of a single axis fails and reports "off".
  const bool gyro_off = seconds >= kGyroOffFrom && seconds < kGyroOffUntil;
  if (gyro_off) t.rates = {kRateOff, kRateOff, kRateOff};
  if (!gyro_off && rng_() % 160 == 0) t.rates[rng_() % 3] = kRateOff;
  t.burnwire = 1;
  return t;
}

}  // namespace zavaz3::samples
