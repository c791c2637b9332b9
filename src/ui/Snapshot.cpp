// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Snapshot.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

#include <fstream>

#include "ui/SnapshotName.h"
#include "ui/TextCodec.h"

namespace zavaz3 {

namespace {

// Beside the program (a build folder, a portable copy), then where an installed copy keeps it,
// then on PATH.
QString ConverterProgram() {
  const QString folder = QCoreApplication::applicationDirPath();
  for (const QString& candidate :
       {folder + "/nconvert", folder + "/" ZAVAZ3_LIBEXEC_FROM_BIN "/nconvert"}) {
    if (QFileInfo(candidate).isExecutable()) return QFileInfo(candidate).absoluteFilePath();
  }
  return QStandardPaths::findExecutable("nconvert");
}

}  // namespace

bool ProcessConverterLauncher::Start(const std::vector<std::string>& arguments) {
  const QString program = ConverterProgram();
  if (program.isEmpty()) return false;
  QStringList list;
  for (const std::string& a : arguments) list << LocalText(a);
  return QProcess::startDetached(program, list);
}

SnapshotCanvas::SnapshotCanvas(QWidget* parent) : QWidget(parent) {
  setObjectName("Picture2");
  hide();
}

void SnapshotCanvas::FitTo(QSize client) {
  setGeometry(QRect(QPoint(0, 0), client));
  if (image_.size() != client) {
    image_ = QImage(client, QImage::Format_RGB32);
    image_.fill(palette().color(QPalette::Window));
  }
}

void SnapshotCanvas::Grab(QWidget* client) {
  QPainter painter(&image_);
  client->render(&painter, QPoint(), QRegion(image_.rect()),
                 QWidget::DrawWindowBackground | QWidget::DrawChildren);
}

bool SnapshotCanvas::SaveBitmap(const std::string& path) const {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image_.save(&buffer, "BMP")) return false;
  // Written through the byte path, so the file lands exactly where the name says.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.constData(), bytes.size());
  out.close();
  return !out.fail();
}

void SnapshotCommand(SessionState& state, DisplayHooks& hooks, const SnapshotParts& parts,
                     ConverterLauncher& converter) {
  for (QWidget* w : parts.left_out) w->hide();
  hooks.PumpEvents();
  parts.canvas->Grab(parts.client);
  // A session that loaded nothing is named by its first snapshot, also one that is not saved.
  if (NamingPath(state).empty()) state.session_name = kDefaultSnapshotFile;
  const SnapshotNames names = SnapshotNamesBesideInputs(
      state, SnapshotFileNames(NamingPath(state), state.image_path, parts.folder_separators));
  const bool saved = parts.canvas->SaveBitmap(names.bitmap);
  hooks.StatusSet(names.bitmap + (saved ? " saved" : " could not be saved"));
  for (QWidget* w : parts.left_out) w->show();
  if (!saved) return;
  if (converter.Start(ConverterArguments(names.bitmap))) {
    hooks.StatusSet(names.png + " converted and saved");
  } else {
    hooks.ShowMessage("nconvert.exe not found", MessageIcon::Information, "Error");
  }
}

}  // namespace zavaz3
