// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/SessionState.h"
#include "limits/Limits.h"
#include "sources/FileLoad.h"
#include "ui/DbDownload.h"
#include "ui/LoadStatus.h"
#include "ui/open/FileSelection.h"

class QAction;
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
class MonitorView;
class ParameterPanel;
class RecordNavigator;
class SnapshotCanvas;
class WindowAlarms;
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
  // Checks the records against the limits from now on: marks, chart lines and the tab "Alarms".
  void UseLimits(LimitsTable limits);
  WindowAlarms* Alarms() const { return alarms_.get(); }
  void ShowCentred();
  // Sizes the record counter for "#N / N" of the largest record count it is to show, the record
  // limit: the layout holds "#32767 / 32767" in the fonts it was drawn for.
  void CounterFit(std::int64_t largest_count);

  // Runs a command started by the user: the gathered widget updates are handed over when it
  // ends.
  void RunCommand(const std::function<void()>& command);

  // Whether a load of files is running: its steps run from the event loop, between which the
  // window answers the user and takes live frames.
  bool Loading() const { return load_ != nullptr; }

  SessionState& State() { return state_; }
  WindowHooks& Hooks() { return *hooks_; }
  ParameterPanel& Panel() { return *panel_; }
  RecordNavigator& Navigator() { return *navigator_; }
  const FileSelection& Selection() const { return selection_; }
  InfoBox* OpenInfoBox() const;  // the about box on the screen, if any

  LiveReception& Live() { return *live_; }

  void OpenKissFile();
  void OpenSatnogsCsv();
  // Opens files named on the command line or dropped on the window, as the open commands do.
  void OpenFiles(const QStringList& paths);
  void WriteCsvFile();
  void WriteTlmFile();
  void ShowInfo();
  void TakeSnapshot();
  // File → "Download from SatNOGS DB…": asks the satellite and the days, downloads them with a
  // progress dialog into the satellite's export in the data folder and loads it.
  void DownloadFromDb();
  void UseDbAccess(DbAccess access) { db_access_ = std::move(access); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildTcpRow(QWidget* client);
  void BuildTabs(QWidget* client);
  void BuildStatusRow(QWidget* client);
  void BuildMenus();
  QSize WholeSize() const;        // the client and the menu bar, all shown
  void OpenFile(InputKind kind);  // through the open dialog
  void ShowFileList();
  // Runs the load's steps from the event loop; a load that runs is ended first.
  void LoadStart(std::unique_ptr<FileLoad> load);
  void LoadCancel();
  void LoadSteps();
  void LoadStepShow(const LoadStep& step);
  void WriteActionsEnable();
  void DbDownloadShow(const DbDownloadResult& result);
  void StatusTell(const std::string& text);  // a command's one status text

  SessionState& state_;
  std::unique_ptr<FileDialog> own_dialog_;
  std::unique_ptr<KeyState> own_keys_;
  std::unique_ptr<ConverterLauncher> own_converter_;
  FileDialog* dialog_;
  KeyState* keys_;
  ConverterLauncher* converter_;
  char decimal_separator_;

  QWidget* client_ = nullptr;                   // the form's fixed client area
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
  MonitorView* monitor_ = nullptr;              // Text5
  QPlainTextEdit* block_map_ = nullptr;         // Text3
  QListWidget* file_list_ = nullptr;            // List3
  SnapshotCanvas* canvas_ = nullptr;            // Picture2
  QTimer poll_timer_;                           // Timer1

  std::unique_ptr<WindowHooks> hooks_;
  std::unique_ptr<FileLoad> load_;  // after the hooks: it goes first, and tells them so
  QTimer load_timer_;
  LoadStatus load_status_;        // what the running load tells
  QAction* write_csv_ = nullptr;  // WriteCSVFile
  QAction* write_tlm_ = nullptr;  // WriteTLMFile
  FileSelection selection_;
  QPointer<InfoBox> info_box_;
  std::unique_ptr<WindowAlarms> alarms_;
  std::filesystem::path data_folder_;
  DbAccess db_access_;
  std::unique_ptr<LiveReception> live_;  // last: it goes first, while the widgets still exist
};

}  // namespace zavaz3
