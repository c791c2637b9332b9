// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Clock.h"

namespace zavaz3::testing {

// A clock that stands still, at 2022-08-22 12:00:00.250 UTC unless a test sets another time.
class FixedClock : public ClockSource {
 public:
  DateTime utc{2022, 8, 22, 12, 0, 0, 250};
  DateTime UtcNow() override { return utc; }
};

}  // namespace zavaz3::testing
