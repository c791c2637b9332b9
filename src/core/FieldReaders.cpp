// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/FieldReaders.h"

namespace zavaz3 {

void AppendHex(std::string& out, const std::uint8_t* bytes, std::size_t n) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  const std::size_t start = out.size();
  out.resize(start + 2 * n);
  char* p = out.data() + start;
  for (std::size_t i = 0; i < n; ++i) {
    *p++ = kDigits[bytes[i] >> 4];
    *p++ = kDigits[bytes[i] & 0xF];
  }
}

// The slow road of HexPairValue: a prefix, blanks, a single digit or no digit at all.
int HexTextValue(std::string_view text) {
  if (text.size() >= 2) {
    const char a = text[0];
    const char b = text[1];
    if ((a == '0' && (b == 'x' || b == 'X')) || (a == '&' && (b == 'h' || b == 'H'))) {
      text.remove_prefix(2);
    }
  }
  // Callers pass a pair; a longer text keeps its last digits rather than overflowing.
  unsigned value = 0;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n') continue;
    const int d = HexDigitValue(c);
    if (d < 0) break;
    value = (value * 16 + static_cast<unsigned>(d)) & 0xFFFFFFu;
  }
  return static_cast<int>(value);
}

void HexPairsRead(std::string_view hex, std::uint8_t* out, std::size_t n) {
  const auto* digits = reinterpret_cast<const unsigned char*>(hex.data());
  for (std::size_t i = 0; i < n; ++i) {
    if (2 * i + 1 < hex.size()) {
      const int high = kHexDigitValues[digits[2 * i]];
      const int low = kHexDigitValues[digits[2 * i + 1]];
      if ((high | low) >= 0) {
        out[i] = static_cast<std::uint8_t>(high * 16 + low);
        continue;
      }
    }
    out[i] = static_cast<std::uint8_t>(HexTextValue(hex.substr(2 * i, 2)));
  }
}

}  // namespace zavaz3
