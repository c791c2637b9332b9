// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/SessionState.h"
#include "sources/FileSelection.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace zavaz3 {

class ConverterLauncher;
class InfoBox;
class KeyState;
class Lamp;
class LiveReception;
class ParameterPanel;
class RecordNavigator;
class SnapshotCanvas;
class WindowHooks;
struct StartupSettings;

// What the window asks the outside world through; a null member takes the real one. Tests
// pass fakes.
struct WindowServices {
  FileDialog* file_dialog = nullptr;
  KeyState* key_state = nullptr;
  ConverterLauncher* converter = nullptr;
  std::optional<char> decimal_separator;  // nothing: the user's locale
};

// Form1: builds the widgets, wires the menus and buttons to their commands and hands the display
// hooks to the logic. It shows the one SessionState that the program owns.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(SessionState& state, const WindowServices& services = {},
                      QWidget* parent = nullptr);
  ~MainWindow() override;

  // Where the camera picture, the daily capture files and the snapshots go (conf.ini's
  // IMAGE_PATH, applied after it, still names the snapshot folder).
  void UseFileFolder(const std::filesystem::path& folder);
  void ApplySettings(const StartupSettings& settings);
  void ShowCentred();

  // Runs a command started by the user: the gathered widget updates are handed over when it
  // ends, and closing the window while it runs ends the program at once.
  void RunCommand(const std::function<void()>& command);

  SessionState& State() { return state_; }
  WindowHooks& Hooks() { return *hooks_; }
  ParameterPanel& Panel() { return *panel_; }
  RecordNavigator& Navigator() { return *navigator_; }
  const FileSelection& Selection() const { return selection_; }
  InfoBox* OpenInfoBox() const;  // the about box on the screen, if any

  // The TCP client row, driven by the live client: Check5, Shape10, Label2 and the poll
  // timer Timer1 (1000 ms, running from start, connected to nothing here).
  QCheckBox* TcpClientToggle() const { return tcp_toggle_; }
  Lamp* ConnectionLamp() const { return lamp_; }
  QLabel* ConnectionLabel() const { return connection_label_; }
  QTimer* PollTimer() { return &poll_timer_; }
  // The KISS server from conf.ini, when it named one.
  const std::optional<std::string>& RemoteHost() const { return remote_host_; }
  const std::optional<std::int32_t>& RemotePort() const { return remote_port_; }
  LiveReception& Live() { return *live_; }

  void OpenKissFile();
  void OpenSatnogsCsv();
  void WriteCsvFile();
  void WriteTlmFile();
  void ShowInfo();
  void TakeSnapshot();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildTcpRow(QWidget* client);
  void BuildTabs(QWidget* client);
  void BuildStatusRow(QWidget* client);
  void BuildMenus();
  void ShowFileList();

  SessionState& state_;
  std::unique_ptr<FileDialog> own_dialog_;
  std::unique_ptr<KeyState> own_keys_;
  std::unique_ptr<ConverterLauncher> own_converter_;
  FileDialog* dialog_;
  KeyState* keys_;
  ConverterLauncher* converter_;
  char decimal_separator_;

  QCheckBox* tcp_toggle_ = nullptr;             // Check5
  Lamp* lamp_ = nullptr;                        // Shape10
  QLabel* connection_label_ = nullptr;          // Label2
  QTabWidget* tabs_ = nullptr;                  // SSTab1
  QProgressBar* progress_ = nullptr;            // ProgressBar1
  QPushButton* snapshot_button_ = nullptr;      // Command1
  QLineEdit* status_ = nullptr;                 // Text4
  QLineEdit* counter_ = nullptr;                // Text2
  std::unique_ptr<RecordNavigator> navigator_;  // HScroll1
  ParameterPanel* panel_ = nullptr;             // tab "Telemetry"
  QLabel* picture_ = nullptr;                   // Image1
  QPlainTextEdit* monitor_ = nullptr;           // Text5
  QPlainTextEdit* block_map_ = nullptr;         // Text3
  QListWidget* file_list_ = nullptr;            // List3
  SnapshotCanvas* canvas_ = nullptr;            // Picture2
  QTimer poll_timer_;                           // Timer1

  std::unique_ptr<WindowHooks> hooks_;
  FileSelection selection_;
  QPointer<InfoBox> info_box_;
  std::optional<std::string> remote_host_;
  std::optional<std::int32_t> remote_port_;
  int command_depth_ = 0;
  std::unique_ptr<LiveReception> live_;  // last: it goes first, while the widgets still exist
};

}  // namespace zavaz3
