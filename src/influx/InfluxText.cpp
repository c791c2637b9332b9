// SPDX-License-Identifier: GPL-3.0-or-later
#include "influx/InfluxText.h"

#include <cstdint>

namespace zavaz3 {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the valid UTF-8 sequence at the start of `text`, 0 when it starts none (a stray
// continuation byte, a cut sequence, an overlong form, a surrogate, beyond U+10FFFF).
std::size_t SequenceLength(std::string_view text) {
  const auto byte = [&text](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint8_t low = 0x80;  // the bounds of the second byte, narrowed where the lead needs it
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

bool IsControl(std::string_view character) {
  const auto lead = static_cast<std::uint8_t>(character[0]);
  if (character.size() == 1) return lead < 0x20 || lead == 0x7F;
  return lead == 0xC2 && static_cast<std::uint8_t>(character[1]) < 0xA0;  // U+0080..U+009F
}

// Calls emit(character) for each character of `text` as valid UTF-8, with U+FFFD in place of
// what is no valid sequence and of control characters.
template <typename Emit>
void CharactersOf(std::string_view text, Emit emit) {
  while (!text.empty()) {
    const std::size_t length = SequenceLength(text);
    if (length == 0) {
      emit(kReplacement);
      text.remove_prefix(1);
      continue;
    }
    const std::string_view character = text.substr(0, length);
    emit(IsControl(character) ? kReplacement : character);
    text.remove_prefix(length);
  }
}

}  // namespace

void InfluxMeasurementAppend(std::string& out, std::string_view text) {
  CharactersOf(text, [&out](std::string_view c) {
    if (c == "," || c == " ") out.push_back('\\');
    out.append(c);
  });
}

void InfluxTagAppend(std::string& out, std::string_view text, std::size_t max_bytes) {
  std::size_t kept = 0;
  bool cut = false;
  CharactersOf(text, [&](std::string_view c) {
    cut = cut || kept + c.size() > max_bytes;
    if (cut) return;
    kept += c.size();
    if (c == "\\") {
      out.push_back('/');
      return;
    }
    if (c == "," || c == "=" || c == " ") out.push_back('\\');
    out.append(c);
  });
}

void InfluxStringAppend(std::string& out, std::string_view text) {
  out.push_back('"');
  CharactersOf(text, [&out](std::string_view c) {
    if (c == "\"" || c == "\\") out.push_back('\\');
    out.append(c);
  });
  out.push_back('"');
}

std::string InfluxLatin1Text(std::string_view latin1) {
  std::string text;
  text.reserve(latin1.size());
  for (const char c : latin1) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      text.push_back(c);
    } else {
      text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return text;
}

}  // namespace zavaz3
