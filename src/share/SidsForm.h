// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/StationSettings.h"

namespace zavaz3 {

// One frame as a station shares it: its bytes after the KISS command byte and when it was
// received (the modem's KISS timestamp when it sent one, else the arrival time).
struct SidsFrame {
  std::span<const std::uint8_t> bytes;
  std::chrono::system_clock::time_point received;
};

// "2024-03-10T14:05:09.120Z": UTC, always with milliseconds (cut, not rounded).
std::string SidsTimestampText(std::chrono::system_clock::time_point moment);

// "11.5820E" / "48.1351N": degrees with four decimals and the hemisphere letter; a value that
// rounds to zero is east or north.
std::string SidsLongitudeText(double degrees);
std::string SidsLatitudeText(double degrees);

// What the form bodies of one station have in common: all but the timestamp and the frame.
struct SidsFormParts {
  std::string head;  // "noradID=...&source=...&timestamp="
  std::string tail;  // "&locator=longLat&longitude=...&latitude=...&version=..."
  // The last timestamp written, form-encoded: the frames of one arrival share it.
  std::optional<std::chrono::system_clock::time_point> moment;
  std::string moment_text;
};
SidsFormParts SidsFormPartsFor(const StationSettings& station, std::string_view version);

// Writes the form body of the frame into body (its room is reused from frame to frame).
void SidsFormWrite(std::string& body, SidsFormParts& parts, const SidsFrame& frame);

// The form body of the frame's POST (application/x-www-form-urlencoded): noradID, source,
// timestamp, frame (upper-case hex), locator=longLat, longitude, latitude, version. The station
// must have callsign, position and NORAD ID (StationMissing is empty).
std::string SidsFormBody(const SidsFrame& frame, const StationSettings& station,
                         std::string_view version);

// Form encoding of one name or value: letters, digits and -._* stay, a space is "+", every
// other byte is %XX.
std::string FormEncoded(std::string_view text);

}  // namespace zavaz3
