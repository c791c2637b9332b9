// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as conf.ini.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/ConfigLoad.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const zavaz3::ConfigResult result =
      zavaz3::ConfigParse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (result.error) {
    // The message names the line; building it must be safe for any line number.
    if (result.error->Message("conf.ini").empty()) __builtin_trap();
  }
  return 0;
}
