// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as what a client of the station's page sends: a request target, a time of a query,
// an address to listen on.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "web/WebText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto target = zavaz3::RequestTargetParse(text)) {
    // What names something we serve is a path without control characters.
    if (target->path.empty() || target->path.front() != '/') __builtin_trap();
    for (const char c : target->path) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) __builtin_trap();
    }
  }
  if (const auto ms = zavaz3::QueryTimeParse(text)) {
    // A time of the years a record can have reads back from its text.
    constexpr std::int64_t kYear10000 = 253402300800000;
    if (*ms >= 0 && *ms < kYear10000 && zavaz3::QueryTimeParse(zavaz3::IsoTimeText(*ms)) != *ms) {
      __builtin_trap();
    }
  }
  if (const auto listen = zavaz3::ListenAddressParse(text)) {
    if (listen->port < 1 || listen->port > 65535 || listen->address.empty()) __builtin_trap();
  }
  return 0;
}
