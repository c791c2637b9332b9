// SPDX-License-Identifier: GPL-3.0-or-later
// The real main window with fakes for what it asks the outside world: the file dialog, the key
// state and the converter. Shared by the window's tests.
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <filesystem>
#include <string>
#include <vector>

#include "../../tools/samplegen/SampleFrames.h"
#include "support/FakeFileDialog.h"
#include "support/TempFolder.h"
#include "ui/KeyState.h"
#include "ui/MainWindow.h"
#include "ui/Snapshot.h"

namespace zavaz3::testing {

// Never destroyed: a QApplication torn down among the static destructors at exit crashes.
inline QApplication& App() {
  static int argc = 1;
  static char name[] = "window_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Shift and the right button as a test sets them: a flag set is one fresh press, reported once.
class FakeKeyState : public KeyState {
 public:
  bool shift = false;
  bool right = false;
  std::vector<AsyncKey> asked;

  bool FreshlyDown(AsyncKey key) override {
    asked.push_back(key);
    bool& fresh = key == AsyncKey::Shift ? shift : right;
    const bool was = fresh;
    fresh = false;
    return was;
  }
};

// Found or not as the test says; a conversion started ends when the test says how.
class FakeConverter : public ConverterLauncher {
 public:
  bool can_start = true;
  std::vector<std::vector<std::string>> starts;
  std::vector<Finished> running;

  bool Start(const std::vector<std::string>& arguments, Finished finished) override {
    starts.push_back(arguments);
    if (can_start) running.push_back(std::move(finished));
    return can_start;
  }

  // Ends the conversion started first of those still running.
  void End(const ConversionEnd& end) {
    const Finished finished = running.front();
    running.erase(running.begin());
    finished(end);
  }
};

// Closes every modal message box that opens while it lives, remembering what it showed.
class MessageBoxAnswerer {
 public:
  struct Seen {
    std::string title;
    std::string text;
    QMessageBox::Icon icon;
  };
  std::vector<Seen> seen;

  MessageBoxAnswerer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        seen.push_back({box->windowTitle().toStdString(), box->text().toStdString(), box->icon()});
        box->accept();
      }
    });
    timer_.start(5);
  }

 private:
  QTimer timer_;
};

// A KISS capture: each telemetry frame after a numeric timestamp frame, a minute apart.
inline std::string Capture(const std::vector<samples::Telemetry>& frames,
                           std::int64_t start_ms = 1710028800000) {
  samples::Bytes bytes;
  for (std::size_t n = 0; n < frames.size(); ++n) {
    samples::AppendKiss(bytes,
                        samples::NumericTimestampFrame(start_ms + 60000LL * std::int64_t(n)));
    samples::AppendKiss(bytes, samples::TelemetryFrame(frames[n]));
  }
  return {bytes.begin(), bytes.end()};
}

inline samples::Telemetry Frame(std::uint32_t mission_counter) {
  samples::Telemetry t;
  t.mission_counter = mission_counter;
  t.battery_volt = 3.52;
  t.volt_3v3 = 3.3;
  t.volt_1v2 = 1.2;
  return t;
}

// The folder is the working folder while it lives: the reports and snapshots of a session that
// loaded nothing land there.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::filesystem::path& folder)
      : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~WorkingFolder() { std::filesystem::current_path(before_); }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  std::filesystem::path before_;
};

class WindowUnderTest {
 public:
  QApplication& app = App();  // first: every widget needs it
  TempFolder folder;
  SessionState state;
  FakeFileDialog dialog;
  FakeKeyState keys;
  FakeConverter converter;
  MainWindow window;

  explicit WindowUnderTest(bool real_keys = false) : window(state, Services(real_keys)) {
    state.picture_path = folder.File("image.jpg");  // the camera picture stays in the folder
    window.show();
    QCoreApplication::processEvents();
  }

  // Loads the frames through "Open KISS File" as one capture file and returns its path.
  std::string Load(const std::vector<samples::Telemetry>& frames,
                   const std::string& name = "capture.kss") {
    const std::string path = folder.Write(name, Capture(frames));
    dialog.answer = {DialogOutcome::Selection, path};
    Trigger("MnuOpenKISSFile");
    WaitForLoad();
    return path;
  }

  // Lets events run until the running load, if any, has read its last file.
  void WaitForLoad() {
    while (window.Loading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }

  void Trigger(const char* action) { window.findChild<QAction*>(action)->trigger(); }

  template <typename W = QWidget>
  W* Find(const char* name) {
    return window.findChild<W*>(name);
  }

 private:
  WindowServices Services(bool real_keys) {
    WindowServices services;
    services.file_dialog = &dialog;
    services.key_state = real_keys ? nullptr : &keys;
    services.converter = &converter;
    services.decimal_separator = '.';
    return services;
  }
};

}  // namespace zavaz3::testing
