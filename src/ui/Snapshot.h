// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QWidget>

#include <string>
#include <vector>

#include "core/DisplayHooks.h"
#include "core/SessionState.h"

namespace zavaz3 {

// Starts the PNG converter without waiting for it.
class ConverterLauncher {
 public:
  virtual ~ConverterLauncher() = default;
  // False when the converter could not be started (not found).
  virtual bool Start(const std::vector<std::string>& arguments) = 0;
};

// Looks for nconvert beside the program, then in the installed libexec folder, then on PATH,
// and starts it with an argument list: a name with blanks stays one argument and no file name
// can change what is run.
class ProcessConverterLauncher : public ConverterLauncher {
 public:
  bool Start(const std::vector<std::string>& arguments) override;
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
  bool SaveBitmap(const std::string& path) const;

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
// named after the current file in the image folder, shows the controls again and starts the
// converter to a PNG.
void SnapshotCommand(SessionState& state, DisplayHooks& hooks, const SnapshotParts& parts,
                     ConverterLauncher& converter);

}  // namespace zavaz3
