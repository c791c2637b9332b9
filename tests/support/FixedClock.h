// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Clock.h"

namespace zavaz3::testing {

// A clock that stands still: UTC, at 2022-08-22 12:00:00.250 unless a test sets another time or
// zone.
class FixedClock : public ClockSource {
 public:
  TimeZoneInfo zone;
  DateTime local{2022, 8, 22, 12, 0, 0, 250};
  TimeZoneInfo TimeZone() override { return zone; }
  DateTime LocalNow() override { return local; }
};

}  // namespace zavaz3::testing
