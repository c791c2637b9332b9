// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace zavaz3 {

// Texts made from frame bytes: one character per byte.
inline QString FrameText(std::string_view bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
inline std::string FrameBytes(const QString& text) {
  return text.toLatin1().toStdString();
}

// Texts that may hold a path (status line, messages): UTF-8 where the bytes are valid UTF-8,
// as the file system gives them here, else one character per byte, as the fixed messages and
// frame texts are written.
QString LocalText(std::string_view bytes);

// A path as the logic passes it to the file system.
std::string PathBytes(const QString& path);

}  // namespace zavaz3
