// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Snapshot.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

#include <filesystem>

#include "output/OutputFile.h"
#include "ui/toolkit/TextCodec.h"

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

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

ProcessConverterLauncher::ProcessConverterLauncher(QString program)
    : program_(std::move(program)) {}

ProcessConverterLauncher::~ProcessConverterLauncher() {
  // A window picture converts in well under a second; a converter that hangs is not waited for
  // longer than this, and is killed.
  constexpr int kLastWaitMs = 10000;
  for (QProcess* process : running_) {
    QObject::disconnect(process, nullptr, nullptr, nullptr);
    process->waitForFinished(kLastWaitMs);
    delete process;
  }
}

bool ProcessConverterLauncher::Start(const std::vector<std::string>& arguments, Finished finished) {
  const QString program = program_.isEmpty() ? ConverterProgram() : program_;
  if (program.isEmpty()) return false;
  QStringList list;
  for (const std::string& a : arguments) list << LocalText(a);
  auto* process = new QProcess;
  process->setStandardOutputFile(QProcess::nullDevice());
  running_.push_back(process);
  QObject::connect(process, &QProcess::finished,
                   [this, process, finished](int exit_status, QProcess::ExitStatus how) {
                     const QByteArray error = process->readAllStandardError();
                     Ended(process, finished,
                           {how == QProcess::NormalExit ? ConversionEnd::How::Exited
                                                        : ConversionEnd::How::Crashed,
                            exit_status, error.toStdString()});
                   });
  // A converter that did not start never finishes; other errors come before its end.
  QObject::connect(process, &QProcess::errorOccurred,
                   [this, process, finished](QProcess::ProcessError error) {
                     if (error != QProcess::FailedToStart) return;
                     Ended(process, finished, {ConversionEnd::How::DidNotStart, 0, {}});
                   });
  process->start(program, list);
  return true;
}

void ProcessConverterLauncher::Ended(QProcess* process, const Finished& finished,
                                     const ConversionEnd& end) {
  std::erase(running_, process);
  process->deleteLater();  // it is in the middle of telling its end
  finished(end);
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

bool SnapshotCanvas::SaveBitmap(const std::string& path, FileSyncCalls sync) const {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image_.save(&buffer, "BMP")) return false;
  // Through the byte path, so the file lands exactly where the name says; whole or not at all,
  // so a bitmap cut short by a full disk is never left for the converter or the user.
  OutputFile file(path, OutputMode::kCreate, nullptr, std::move(sync));
  file.Stream().write(bytes.constData(), bytes.size());
  return !file.Close();
}

void SnapshotCommand(SessionState& state, DisplayHooks& hooks, const SnapshotParts& parts,
                     ConverterLauncher& converter) {
  // render() draws visible children only, so a widget hidden here is left out at once.
  for (QWidget* w : parts.left_out) w->hide();
  parts.canvas->Grab(parts.client);
  // A session that loaded nothing is named by its first snapshot, also one that is not saved.
  if (NamingPath(state).empty()) state.session_name = kDefaultSnapshotFile;
  const SnapshotNames names = SnapshotNamesUnused(
      SnapshotNamesBesideInputs(
          state, SnapshotFileNames(NamingPath(state), state.image_path, parts.folder_separators)),
      FileExists);
  const bool saved = parts.canvas->SaveBitmap(names.bitmap);
  hooks.StatusSet(names.bitmap + (saved ? " saved" : " could not be saved"));
  for (QWidget* w : parts.left_out) w->show();
  if (!saved) return;
  const bool found = converter.Start(ConverterArguments(names.bitmap),
                                     [&hooks, png = names.png](const ConversionEnd& end) {
                                       hooks.StatusSet(ConversionStatus(png, end, FileExists(png)));
                                     });
  if (!found) hooks.ShowMessage("nconvert.exe not found", MessageIcon::Information, "Error");
}

}  // namespace zavaz3
