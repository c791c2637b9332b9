// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zavaz3 {

// The texts of InfluxDB's line protocol. Every text is taken as UTF-8 and written as valid UTF-8:
// a byte that starts no valid sequence becomes U+FFFD, and so does a control character (U+0000 to
// U+001F, U+007F to U+009F), so that no text can end a line or a point early, and a server keeps
// what a query gives back.

// A measurement: a comma and a space escaped with a backslash.
void InfluxMeasurementAppend(std::string& out, std::string_view text);

// A tag key, a tag value or a field key: a comma, an equals sign and a space escaped with a
// backslash. A backslash becomes "/": InfluxDB 1.x keeps an escaped backslash of a tag as two,
// where VictoriaMetrics reads one, and a backslash at the end would escape what follows it.
// The text is cut (at a character's end) after max_bytes of what it becomes before escaping.
void InfluxTagAppend(std::string& out, std::string_view text,
                     std::size_t max_bytes = std::string_view::npos);

// A string field value in double quotes: a double quote and a backslash escaped with a backslash.
void InfluxStringAppend(std::string& out, std::string_view text);

// Latin-1 text (a call sign read from a frame) as UTF-8.
std::string InfluxLatin1Text(std::string_view latin1);

}  // namespace zavaz3
