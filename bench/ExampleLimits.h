// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

#include "limits/Limits.h"

namespace zavaz3::bench {

// The example limits the package installs, read from the source tree that the build names: a
// path taken from __FILE__ may be relative to the build folder (ccache makes it so), and would
// then find nothing from another folder. A bench that gets an empty table fails rather than
// measure nothing.
inline LimitsTable ExampleLimits() {
  return LimitsLoad(std::filesystem::path(ZAVAZ3_SOURCE_DIR) / "dist" / "limits.ini").table;
}

}  // namespace zavaz3::bench
