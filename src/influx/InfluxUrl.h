// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace zavaz3 {

// The URL of a write API (InfluxDB 1.x: http://host:8086/write?db=zavaz3), as an option gives it:
// an absolute http or https URL with a host. Empty when it is one, else why not, in words that
// show no password it holds.
std::string InfluxUrlCheck(std::string_view url);

// The URL as a message may show it: without the user and password before the host, and without
// the query parameters "u" and "p" that InfluxDB 1.x also takes them from.
std::string InfluxUrlShown(std::string_view url);

}  // namespace zavaz3
