// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/TextCodec.h"

#include <QFile>
#include <QStringDecoder>

namespace zavaz3 {

QString LocalText(std::string_view bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  // Any invalid UTF-8 sequence sends the whole text to the one-character-per-byte reading.
  return utf8.hasError() ? FrameText(bytes) : text;
}

// The path is encoded in the file system's local encoding.
std::string PathBytes(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

}  // namespace zavaz3
