// SPDX-License-Identifier: GPL-3.0-or-later
// zavaz3-screenshot-driver [--limits LIMITS.ini] CAPTURE.kss OUT.png [TAB [PARAMETER]]
// Opens the real main window with the conf.ini beside this program (and the limits given, which
// bring the tab "Alarms" and the alarm marks, as a limits.ini does), loads the capture through
// "Open KISS File" (the dialog answers with the given path), waits until everything is painted
// and saves the window with its menu bar as a PNG. TAB is the index of the tab to put in front
// (0 "Telemetry"); PARAMETER, when given, is clicked with Shift so that its group is charted.
// A tool for the documentation: the program itself takes no arguments.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/ConfigLoad.h"
#include "core/SessionState.h"
#include "limits/Limits.h"
#include "ui/KeyState.h"
#include "ui/MainWindow.h"
#include "ui/ParameterPanel.h"
#include "ui/open/FileSelection.h"
#include "ui/toolkit/TextCodec.h"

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

class ShiftHeld : public zavaz3::KeyState {
 public:
  bool FreshlyDown(zavaz3::AsyncKey key) override { return key == zavaz3::AsyncKey::Shift; }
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
  std::string limits_path;
  if (argc > 2 && std::string(argv[1]) == "--limits") {
    limits_path = zavaz3::PathBytes(QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath());
    argv[2] = argv[0];  // the positional arguments follow as if the option were not there
    argc -= 2;
    argv += 2;
  }
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: zavaz3-screenshot-driver [--limits LIMITS.ini] CAPTURE.kss OUT.png "
                 "[TAB [PARAMETER]]\n");
    return 2;
  }
  const QString capture = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
  const QString out = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
  const std::string config_path =
      zavaz3::PathBytes(QCoreApplication::applicationDirPath() + "/conf.ini");
  // The camera picture is written to the working folder; keep it out of the caller's.
  QDir::setCurrent(QDir::tempPath());

  AnswerDialog dialog(zavaz3::PathBytes(capture));
  ShiftHeld shift;
  zavaz3::SessionState state;
  zavaz3::WindowServices services;
  services.file_dialog = &dialog;
  services.key_state = argc > 4 ? &shift : nullptr;
  zavaz3::MainWindow window(state, services);
  const zavaz3::ConfigResult config = zavaz3::ConfigLoad(config_path);
  if (!config.error) window.ApplySettings(config.settings);
  if (!limits_path.empty()) {
    zavaz3::LimitsParse limits = zavaz3::LimitsLoad(limits_path);
    for (const zavaz3::LimitsError& error : limits.errors) {
      std::fprintf(stderr, "zavaz3-screenshot-driver: %s\n", error.Message().c_str());
    }
    if (!limits.errors.empty()) return 1;
    window.UseLimits(std::move(limits.table));
  }
  window.ShowCentred();
  Settle(300);

  // The connection label shows the server from conf.ini until the first poll of the TCP client
  // tells its state: the picture shows the window as it stands after that, whatever the load took.
  bool polled = false;
  QObject::connect(window.findChild<QTimer*>("Timer1"), &QTimer::timeout,
                   [&polled] { polled = true; });
  window.OpenKissFile();
  while (window.Loading()) Settle(20);
  if (argc > 4) window.Panel().SelectorClicked(std::atoi(argv[4]));
  if (argc > 3) window.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(std::atoi(argv[3]));
  while (!polled) Settle(20);
  Settle(500);
  return window.grab().save(out, "PNG") ? 0 : 1;
}
