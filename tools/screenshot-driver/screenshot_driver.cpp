// SPDX-License-Identifier: GPL-3.0-or-later
// zavaz3-screenshot-driver CAPTURE.kss OUT.png [TAB]
// Opens the real main window, loads the capture through "Open KISS File" (the dialog answers
// with the given path), waits until everything is painted and saves the window with its menu
// bar as a PNG. TAB is the index of the tab to put in front (0 "Telemetry").
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <string>

#include "core/SessionState.h"
#include "sources/FileSelection.h"
#include "ui/MainWindow.h"
#include "ui/TextCodec.h"

namespace {

class AnswerDialog : public zavaz3::FileDialog {
 public:
  explicit AnswerDialog(std::string path) : path_(std::move(path)) {}
  zavaz3::DialogAnswer Ask(std::string_view) override {
    return {zavaz3::DialogOutcome::Selection, path_};
  }

 private:
  std::string path_;
};

void Settle(int ms) {
  for (int waited = 0; waited < ms; waited += 10) {
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: zavaz3-screenshot-driver CAPTURE.kss OUT.png [TAB]\n");
    return 2;
  }
  // The camera picture is written to the working folder; keep it out of the caller's.
  QDir::setCurrent(QDir::tempPath());
  AnswerDialog dialog(
      zavaz3::PathBytes(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath()));
  zavaz3::SessionState state;
  zavaz3::WindowServices services;
  services.file_dialog = &dialog;
  zavaz3::MainWindow window(state, services);
  window.ShowCentred();
  Settle(300);
  window.OpenKissFile();
  if (argc > 3) {
    if (auto* tabs = window.findChild<QTabWidget*>("SSTab1"))
      tabs->setCurrentIndex(std::atoi(argv[3]));
  }
  Settle(500);
  const bool saved = window.grab().save(QString::fromLocal8Bit(argv[2]), "PNG");
  return saved ? 0 : 1;
}
