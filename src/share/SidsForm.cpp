// SPDX-License-Identifier: GPL-3.0-or-later
#include "share/SidsForm.h"

#include <cmath>
#include <cstdio>

#include "core/Clock.h"
#include "core/FieldReaders.h"

namespace zavaz3 {

namespace {

// Integer arithmetic: no locale can turn the point into a comma.
std::string CoordinateText(double degrees, char positive, char negative) {
  // The magnitude is scaled to ten-thousandths and rounded. For example, -11.58204 gives 115820
  // and "11.5820W". -0.00004 gives 0, so its sign is dropped and the text is "0.0000E".
  const long long units = std::llround(std::fabs(degrees) * 10000.0);
  const char hemisphere = (degrees < 0 && units != 0) ? negative : positive;
  std::string text = std::to_string(units / 10000) + ".";
  const std::string fraction = std::to_string(units % 10000);
  // Pads the fraction to four digits: 48001 units become "4." + "0001".
  text.append(4 - fraction.size(), '0').append(fraction);
  text.push_back(hemisphere);
  return text;
}

// The "&" goes only between fields. The name is fixed text and is appended as is; only the value
// is encoded.
void FieldAppend(std::string& body, std::string_view name, std::string_view value) {
  if (!body.empty()) body.push_back('&');
  body.append(name).append("=").append(FormEncoded(value));
}

}  // namespace

// The space at index 10 between date and time becomes "T", and "Z" marks UTC. A text shorter than
// that only gets the "Z".
std::string SidsTimestampText(std::chrono::system_clock::time_point moment) {
  std::string text = FrameTimestampText(moment);  // "yyyy-MM-dd HH:mm:ss.fff"
  if (text.size() > 10 && text[10] == ' ') text[10] = 'T';
  text.push_back('Z');
  return text;
}

std::string SidsLongitudeText(double degrees) {
  return CoordinateText(degrees, 'E', 'W');
}

std::string SidsLatitudeText(double degrees) {
  return CoordinateText(degrees, 'N', 'S');
}

// For example, "a b/" becomes "a+b%2F". Each byte of a multi-byte character is escaped on its own,
// with upper-case hex digits.
std::string FormEncoded(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '*') {
      out.push_back(c);
    } else if (byte == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kDigits[byte >> 4]);
      out.push_back(kDigits[byte & 0x0F]);
    }
  }
  return out;
}

// A missing setting becomes 0 or empty through value_or. head ends in "&timestamp=" and tail
// starts with "&", so SidsFormWrite only has to place the timestamp and the frame between them.
SidsFormParts SidsFormPartsFor(const StationSettings& station, std::string_view version) {
  SidsFormParts parts;
  FieldAppend(parts.head, "noradID", std::to_string(station.norad_id.value_or(0)));
  FieldAppend(parts.head, "source", station.callsign.value_or(""));
  parts.head.append("&timestamp=");
  parts.tail = "&locator=longLat";
  FieldAppend(parts.tail, "longitude", SidsLongitudeText(station.longitude.value_or(0)));
  FieldAppend(parts.tail, "latitude", SidsLatitudeText(station.latitude.value_or(0)));
  FieldAppend(parts.tail, "version", version);
  return parts;
}

// The encoded timestamp is recomputed only when the frame's time differs from the last one. assign
// keeps the body's capacity from frame to frame.
void SidsFormWrite(std::string& body, SidsFormParts& parts, const SidsFrame& frame) {
  if (parts.moment != frame.received) {
    parts.moment = frame.received;
    parts.moment_text = FormEncoded(SidsTimestampText(frame.received));
  }
  body.assign(parts.head);
  body.append(parts.moment_text).append("&frame=");
  AppendHex(body, frame.bytes.data(), frame.bytes.size());  // hex needs no encoding
  body.append(parts.tail);
}

// Builds fresh parts on each call, so nothing is cached between calls.
std::string SidsFormBody(const SidsFrame& frame, const StationSettings& station,
                         std::string_view version) {
  std::string body;
  SidsFormParts parts = SidsFormPartsFor(station, version);
  SidsFormWrite(body, parts, frame);
  return body;
}

}  // namespace zavaz3
