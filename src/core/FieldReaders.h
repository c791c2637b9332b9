// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/SessionState.h"

namespace zavaz3 {

// Adds up bytes least significant first; only the most significant byte can carry a sign.
constexpr double AssembleLittleEndian(std::initializer_list<std::uint8_t> bytes, bool is_unsigned) {
  double result = 0;
  double weight = 1;
  std::size_t k = 0;
  for (std::uint8_t b : bytes) {
    const bool sign_byte = !is_unsigned && k + 1 == bytes.size() && k > 0 && b > 127;
    result += (sign_byte ? b - 256.0 : double(b)) * weight;
    weight *= 256;
    ++k;
  }
  return result;
}

constexpr int ReadU8(const FrameBuffer& f, int i) {
  return f[i];
}
constexpr int ReadS8(const FrameBuffer& f, int i) {
  return f[i] <= 127 ? f[i] : f[i] - 256;
}
constexpr double ReadU16BE(const FrameBuffer& f, int i) {
  return AssembleLittleEndian({f[i + 1], f[i]}, true);
}
constexpr double ReadS16BE(const FrameBuffer& f, int i) {
  return AssembleLittleEndian({f[i + 1], f[i]}, false);
}
constexpr double ReadU24BE(const FrameBuffer& f, int i) {
  return AssembleLittleEndian({f[i + 2], f[i + 1], f[i]}, true);
}

// Appends two upper-case hex digits for every byte (5 gives "05"), as the frame sources build
// the frame hex text.
void AppendHex(std::string& out, const std::uint8_t* bytes, std::size_t n);

// The value of a hex digit (either case), or -1.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The digit values of every byte, looked up instead of compared: an export holds 70 digits a line.
inline constexpr auto kHexDigitValues = [] {
  std::array<std::int8_t, 256> values{};
  for (int b = 0; b < 256; ++b)
    values[b] = static_cast<std::int8_t>(HexDigitValue(static_cast<char>(b)));
  return values;
}();

// HexPairValue of any text; the pair of two plain digits takes a shorter road.
int HexTextValue(std::string_view text);

// The first n pairs of a hex text (an odd last digit is a pair of its own), each read as
// HexPairValue reads it, into out[0..n). n is at most (hex.size() + 1) / 2.
void HexPairsRead(std::string_view hex, std::uint8_t* out, std::size_t n);

// The value of the hex digits at the start of the text ("0x"/"&H" prefix allowed, blanks
// skipped); 0 when there is none. Callers pass at most two characters.
inline int HexPairValue(std::string_view text) {
  if (text.size() == 2) {
    const int high = kHexDigitValues[static_cast<unsigned char>(text[0])];
    const int low = kHexDigitValues[static_cast<unsigned char>(text[1])];
    if ((high | low) >= 0) return high * 16 + low;  // two plain digits, the usual pair
  }
  return HexTextValue(text);
}

}  // namespace zavaz3
