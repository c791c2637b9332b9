// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "sources/KissByteStream.h"

namespace zavaz3::testing {

// The escaped frame after a command byte 0 of a payload whose mission counter is n: C0 and DB
// bytes in the payload make escapes. A live frame has a 101-byte payload.
inline QByteArray LiveFrame(int n, std::size_t payload_length = kLivePayloadLength) {
  QByteArray frame(1, '\0');
  for (std::size_t i = 1; i <= payload_length; ++i) {
    std::uint8_t b = static_cast<std::uint8_t>(i);
    if (i == 4 || i == 5) b = 0;
    if (i == 6) b = static_cast<std::uint8_t>(n);
    if (i == 50) b = 0xC0;
    if (i == 51) b = 0xDB;
    if (b == 0xC0) {
      frame.append("\xDB\xDC", 2);
    } else if (b == 0xDB) {
      frame.append("\xDB\xDD", 2);
    } else {
      frame.append(static_cast<char>(b));
    }
  }
  return frame;
}

// The frame between FENDs, as a KISS server or TNC sends it.
inline QByteArray Framed(const QByteArray& frame) {
  return '\xC0' + frame + '\xC0';
}

}  // namespace zavaz3::testing
