// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "core/DisplayHooks.h"
#include "core/SessionState.h"
#include "output/SnapshotName.h"
#include "system/FileSync.h"

class QProcess;

namespace zavaz3 {

// Starts the PNG converter without waiting for it, and tells when it has ended.
class ConverterLauncher {
 public:
  using Finished = std::function<void(const ConversionEnd& end)>;

  virtual ~ConverterLauncher() = default;
  // False when no converter was found. Otherwise `finished` is called once, from the event loop,
  // when the converter has ended or could not be started.
  virtual bool Start(const std::vector<std::string>& arguments, Finished finished) = 0;
};

// Looks for nconvert beside the program, then in the installed libexec folder, then on PATH (or
// takes the program given), and starts it with an argument list: a name with blanks stays one
// argument and no file name can change what is run.
class ProcessConverterLauncher : public ConverterLauncher {
 public:
  explicit ProcessConverterLauncher(QString program = {});
  // A conversion still running is awaited for a while, so that a snapshot taken just before the
  // window closes still gets its PNG; its end is told to nobody.
  ~ProcessConverterLauncher() override;
  ProcessConverterLauncher(const ProcessConverterLauncher&) = delete;
  ProcessConverterLauncher& operator=(const ProcessConverterLauncher&) = delete;

  bool Start(const std::vector<std::string>& arguments, Finished finished) override;

 private:
  void Ended(QProcess* process, const Finished& finished, const ConversionEnd& end);

  QString program_;
  std::vector<QProcess*> running_;
};

// Picture2: the hidden canvas that receives the copy of the client area, kept as large as it.
class SnapshotCanvas : public QWidget {
  Q_OBJECT

 public:
  explicit SnapshotCanvas(QWidget* parent);

  void FitTo(QSize client);
  const QImage& Image() const { return image_; }
  // Draws the client area as it stands (hidden controls left out) into the image.
  void Grab(QWidget* client);
  // Writes the image as a BMP file; false when it could not be written whole.
  bool SaveBitmap(const std::string& path, FileSyncCalls sync = {}) const;

 private:
  QImage image_;
};

// What the snapshot button works on.
struct SnapshotParts {
  QWidget* client = nullptr;
  SnapshotCanvas* canvas = nullptr;
  std::vector<QWidget*> left_out;  // hidden while the picture is taken: the button and "B"
  std::string folder_separators;
};

// The snapshot button: hides the controls left out, grabs the client area, saves it as a BMP
// named after the session in the image folder, shows the controls again and starts the converter
// to a PNG; the status line tells once the converter has ended whether the PNG was saved.
void SnapshotCommand(SessionState& state, DisplayHooks& hooks, const SnapshotParts& parts,
                     ConverterLauncher& converter);

}  // namespace zavaz3
