// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace zavaz3 {

// Inline constexpr, so every including file shares one definition of each constant.
inline constexpr std::string_view kProgramTitle = "ZAVAZ-3 Telemetry Decoder";
inline constexpr std::string_view kMakerCall = "DA5RA";

}  // namespace zavaz3
