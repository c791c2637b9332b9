// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zavaz3 {

// Texts decoded from frames are Latin-1; JSON is UTF-8.
std::string Utf8FromLatin1(std::string_view latin1);

// "2026-12-13T21:50:01.123Z": UTC with milliseconds.
std::string IsoTimeText(std::int64_t ms);

// A time of a query: ISO 8601 ("2026-12-13T21:50:01Z", with or without milliseconds, "Z" or
// nothing, a date alone) or milliseconds since 1970. Nothing for anything else.
std::optional<std::int64_t> QueryTimeParse(std::string_view text);

// The path and the fields of a request target ("/api/series?parameter=x&points=10"), each
// percent-decoded ("+" is a space in the fields). Nothing when a percent escape is broken or
// decodes to a NUL or control character: no such text names anything we serve.
struct RequestTarget {
  std::string path;
  std::vector<std::pair<std::string, std::string>> fields;

  // The first field of that name.
  std::optional<std::string_view> Field(std::string_view name) const;
};
std::optional<RequestTarget> RequestTargetParse(std::string_view target);

// "[ADDR:]PORT" of an address to listen on: "8080" (127.0.0.1), "0.0.0.0:8080",
// "192.168.1.5:8080", "[::]:8080". Nothing when it is not one.
struct ListenAddress {
  std::string address;  // the numeric address, without brackets
  int port = 0;
};
std::optional<ListenAddress> ListenAddressParse(std::string_view text);

}  // namespace zavaz3
