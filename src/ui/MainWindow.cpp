// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <string>

#include "config/ConfigLoad.h"
#include "core/ProgramInfo.h"
#include "core/TelemetryDecoder.h"
#include "output/Exports.h"
#include "platform/Locale.h"
#include "ui/InfoBox.h"
#include "ui/ParameterPanel.h"
#include "ui/RecordNavigator.h"
#include "ui/Snapshot.h"
#include "ui/WindowHooks.h"
#include "ui/alarms/WindowAlarms.h"
#include "ui/live/Lamp.h"
#include "ui/live/LiveReception.h"
#include "ui/monitor/MonitorView.h"
#include "ui/open/OpenFiles.h"
#include "ui/toolkit/FontMatch.h"
#include "ui/toolkit/QtFileDialog.h"
#include "ui/toolkit/QtKeyState.h"
#include "ui/toolkit/TextCodec.h"
#include "ui/toolkit/TextFit.h"
#include "ui/toolkit/Twips.h"
#include "ui/toolkit/TwipsPage.h"

namespace zavaz3 {

namespace {

const QColor kFormBackground(240, 240, 240);
const QColor kGreyText(128, 128, 128);

template <typename W>
W* Named(W* widget, const char* name, QWidget* parent, QRect place) {
  widget->setObjectName(name);
  widget->setParent(parent);
  widget->setGeometry(place);
  return widget;
}

void SetColours(QWidget* w, QPalette::ColorRole text_role, QColor text,
                QPalette::ColorRole back_role, QColor back) {
  QPalette p = w->palette();
  p.setColor(text_role, text);
  p.setColor(back_role, back);
  w->setPalette(p);
}

constexpr int kMonitorLineLimit = 250000;

// The status line and, right of it, the record counter, as laid out.
constexpr QRect kStatusPlace = PxRect(720, 8400, 7575, 285);
constexpr QRect kCounterPlace = PxRect(8310, 8400, 1425, 285);
constexpr QRect kNavigatorPlace = PxRect(9840, 8400, 1335, 375);
constexpr int kNavigatorGap = 2;  // pixels kept between the counter and the navigator

// A one-line text box that only shows: no border, not editable, on the form's grey.
QLineEdit* ShowingLine(const char* name, QWidget* parent, QRect place, QColor text) {
  auto* line = Named(new QLineEdit, name, parent, place);
  line->setReadOnly(true);
  line->setFrame(false);
  line->setFocusPolicy(Qt::NoFocus);
  SetColours(line, QPalette::Text, text, QPalette::Base, kFormBackground);
  return line;
}

QPlainTextEdit* TextBox(const char* name) {
  auto* box = new QPlainTextEdit;
  box->setObjectName(name);
  box->setFont(MonoFont(8.25));
  box->setUndoRedoEnabled(false);
  box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return box;
}

}  // namespace

MainWindow::MainWindow(SessionState& state, const WindowServices& services, QWidget* parent)
    : QMainWindow(parent), state_(state), poll_timer_(this) {
  setObjectName("Form1");
  setWindowTitle(QString::fromLatin1(kProgramTitle) + " (" + QString::fromLatin1(kMakerCall) + ")");
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  QPalette form = palette();
  form.setColor(QPalette::Window, kFormBackground);
  form.setColor(QPalette::Button, kFormBackground);
  setPalette(form);
  QApplication::setFont(WindowFont());

  if (!services.file_dialog) own_dialog_ = std::make_unique<QtFileDialog>(this);
  if (!services.key_state) own_keys_ = std::make_unique<QtKeyState>();
  if (!services.converter) own_converter_ = std::make_unique<ProcessConverterLauncher>();
  dialog_ = services.file_dialog ? services.file_dialog : own_dialog_.get();
  keys_ = services.key_state ? services.key_state : own_keys_.get();
  converter_ = services.converter ? services.converter : own_converter_.get();
  decimal_separator_ = services.decimal_separator.value_or(LocaleDecimalSeparator());

  // The client keeps its fixed layout; the window shows it whole where the screen has room, and
  // with scroll bars where it has not (a scale of 2, a small laptop screen).
  client_ = new QWidget;
  client_->setObjectName("FormClient");
  client_->setFixedSize(kFormClientSize);
  auto* room = new QScrollArea;
  room->setObjectName("ClientRoom");
  room->setFrameShape(QFrame::NoFrame);
  room->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls; the view follows the focus
  room->setWidget(client_);
  setCentralWidget(room);
  QWidget* client = client_;

  BuildTcpRow(client);
  BuildStatusRow(client);
  BuildTabs(client);   // the hooks need the status row's widgets, the panel needs the hooks
  progress_->raise();  // it overlaps the lower edge of the tab control while a file is read
  // Tab follows the screen: the status row, made before the tabs, comes after them.
  setTabOrder(block_map_, snapshot_button_);
  setTabOrder(snapshot_button_, navigator_->Bar());
  BuildMenus();
  setMaximumSize(WholeSize());
  resize(WholeSize());

  file_list_ = Named(new QListWidget, "List3", client, QRect(-200, -200, 100, 100));
  file_list_->setSortingEnabled(true);
  file_list_->hide();

  canvas_ = new SnapshotCanvas(client);
  canvas_->FitTo(client->size());

  load_timer_.setInterval(0);
  connect(&load_timer_, &QTimer::timeout, this, &MainWindow::LoadSteps);

  poll_timer_.setObjectName("Timer1");
  poll_timer_.setInterval(1000);
  poll_timer_.start();
  live_ = std::make_unique<LiveReception>(
      LiveWidgets{tcp_toggle_, lamp_, connection_label_, &poll_timer_, navigator_.get()}, state_,
      *hooks_, [this](const std::function<void()>& step) { RunCommand(step); },
      std::filesystem::path(QCoreApplication::applicationDirPath().toStdU16String()));
  setAcceptDrops(true);

  hooks_->PanelReset();
  WriteActionsEnable();
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildTcpRow(QWidget* client) {
  tcp_toggle_ = Named(new QCheckBox("TCP client"), "Check5", client, PxRect(120, 120, 1215, 255));
  lamp_ = Named(new Lamp(QColor(192, 192, 192)), "Shape10", client, PxRect(1560, 180, 255, 135));
  connection_label_ = Named(new QLabel, "Label2", client, PxRect(1920, 120, 5175, 255));
  SetColours(connection_label_, QPalette::WindowText, kGreyText, QPalette::Window, kFormBackground);
}

void MainWindow::BuildTabs(QWidget* client) {
  tabs_ = Named(new QTabWidget, "SSTab1", client, PxRect(120, 480, 11055, 7815));

  auto* image_page = new TwipsPage;
  picture_ = new QLabel;
  picture_->setObjectName("Image1");
  picture_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  image_page->Place(picture_, 720, 480, 9600, 7200);

  auto* info_page = new TwipsPage;
  // The oldest lines give way beyond this many, so that a capture of millions of image blocks
  // cannot take all memory; a full record run (32,767 lines) fits many times over.
  monitor_ = new MonitorView(kMonitorLineLimit);
  monitor_->setObjectName("Text5");
  monitor_->setFont(MonoFont(8.25));
  monitor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  monitor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  info_page->Place(monitor_, 120, 480, 10815, 4935);
  auto* caption = new QLabel("Image Blocks:");
  caption->setObjectName("Label3");
  info_page->Place(caption, 120, 5640, 1215, 255);
  block_map_ = TextBox("Text3");
  info_page->Place(block_map_, 120, 5880, 10695, 1455);

  hooks_ =
      std::make_unique<WindowHooks>(HookWidgets{this, monitor_, status_, counter_, navigator_.get(),
                                                progress_, block_map_, picture_, nullptr});
  panel_ = new ParameterPanel(state_, *hooks_, *navigator_, *keys_, decimal_separator_);
  hooks_->AttachPanel(panel_);

  tabs_->addTab(panel_, "Telemetry");
  tabs_->addTab(image_page, "OBC Image");
  tabs_->addTab(info_page, "Info");
  tabs_->setCurrentIndex(0);
}

void MainWindow::BuildStatusRow(QWidget* client) {
  progress_ = Named(new QProgressBar, "ProgressBar1", client, PxRect(120, 8160, 11055, 255));
  progress_->setTextVisible(false);
  snapshot_button_ = Named(new QPushButton("S"), "Command1", client, PxRect(120, 8400, 495, 315));
  connect(snapshot_button_, &QPushButton::clicked, this, &MainWindow::TakeSnapshot);
  status_ = ShowingLine("Text4", client, kStatusPlace, kGreyText);
  counter_ = ShowingLine("Text2", client, kCounterPlace,
                         QApplication::palette("QMenu").color(QPalette::WindowText));
  counter_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  CounterFit(RecordStore::kMaxRecords);
  auto* bar = Named(new NavigatorBar, "HScroll1", client, kNavigatorPlace);
  navigator_ = std::make_unique<RecordNavigator>(bar);
  connect(bar, &QScrollBar::valueChanged, this,
          [this] { RunCommand([this] { panel_->NavigatorChanged(); }); });
}

// Where the counter needs more room than laid out, it takes the gap before the navigator, all but
// a few pixels, then grows to the left: the status line, whose text loses its middle where it is
// too long, gives up the rest.
void MainWindow::CounterFit(std::int64_t largest_count) {
  counter_->setGeometry(kCounterPlace);
  const std::string widest = RecordCounterText(largest_count, largest_count);
  const int wanted =
      LineEditWidthFor(*counter_, WidestTextWidth(counter_->fontMetrics(), {widest}));
  const int more = std::max(0, wanted - kCounterPlace.width());
  const int right = std::min(
      more, kNavigatorPlace.left() - kNavigatorGap - kCounterPlace.left() - kCounterPlace.width());
  counter_->setGeometry(kCounterPlace.adjusted(right - more, 0, right, 0));
  status_->setGeometry(kStatusPlace.adjusted(0, 0, right - more, 0));
}

// Captions carry the mnemonics (the "&" is not shown); shortcuts show beside the commands.
void MainWindow::BuildMenus() {
  auto action = [this](QMenu* menu, const char* name, const char* text, QKeySequence keys,
                       void (MainWindow::*slot)()) {
    QAction* a = menu->addAction(text);
    a->setObjectName(name);
    a->setShortcut(keys);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  QMenu* file = menuBar()->addMenu("&File");
  file->setObjectName("MnuFile");
  action(file, "MnuOpenKISSFile", "&Open KISS File", QKeySequence::Open, &MainWindow::OpenKissFile);
  action(file, "MnuOpenServerLog", "Open &SatNOGS CSV", QKeySequence("Ctrl+Shift+O"),
         &MainWindow::OpenSatnogsCsv);
  action(file, "MnuDownloadDb", "&Download from SatNOGS DB…", QKeySequence(),
         &MainWindow::DownloadFromDb);
  file->addSeparator();
  QAction* exit = file->addAction("E&xit");
  exit->setObjectName("MenuFileExit");
  exit->setShortcut(QKeySequence("Ctrl+Q"));
  connect(exit, &QAction::triggered, this, &MainWindow::close);

  QMenu* tlm = menuBar()->addMenu("&TLM File");
  tlm->setObjectName("MnuSettings");
  write_csv_ =
      action(tlm, "WriteCSVFile", "Write &CSV File", QKeySequence::Save, &MainWindow::WriteCsvFile);
  write_tlm_ = action(tlm, "WriteTLMFile", "Write &TLM File", QKeySequence("Ctrl+T"),
                      &MainWindow::WriteTlmFile);

  QAction* info = menuBar()->addAction("&Info");  // a command on the bar itself, no drop-down
  info->setObjectName("MnuInfo");
  info->setShortcut(QKeySequence::HelpContents);
  connect(info, &QAction::triggered, this, &MainWindow::ShowInfo);
}

void MainWindow::UseFileFolder(const std::filesystem::path& folder) {
  state_.image_path =
      PathBytes(QDir::toNativeSeparators(QString::fromStdU16String(folder.u16string()) + "/"));
  state_.picture_path = PathBytes(QString::fromStdU16String((folder / "image.jpg").u16string()));
  live_->SetCaptureFolder(folder);
  data_folder_ = folder;
}

void MainWindow::DownloadFromDb() {
  DbDownloadCommand(
      db_access_, data_folder_, this, [this](const std::string& text) { StatusTell(text); },
      [this](const DbDownloadResult& result) { DbDownloadShow(result); });
}

// What the download did is told once the load of its export ends, or at once when there is
// none.
void MainWindow::DbDownloadShow(const DbDownloadResult& result) {
  if (!result.load.isEmpty()) OpenFiles({result.load});
  if (!result.load.isEmpty() && load_) {
    load_status_.TellAtEnd(result.loaded_text);
  } else {
    StatusTell(result.text);
  }
}

void MainWindow::StatusTell(const std::string& text) {
  RunCommand([this, &text] { hooks_->StatusSet(text); });
}

void MainWindow::ApplySettings(const StartupSettings& settings) {
  if (settings.image_path) state_.image_path = *settings.image_path;
  live_->SetRemote(settings.remote_host, settings.remote_port);
  if (settings.connection_label) connection_label_->setText(FrameText(*settings.connection_label));
  if (settings.snapshot_button_shown) snapshot_button_->setVisible(*settings.snapshot_button_shown);
  if (settings.max_records) {
    state_.records.SetLimit(*settings.max_records);
    // Without a limit the counter is sized for the largest count a number limit allows.
    CounterFit(std::min(*settings.max_records, RecordStore::kLargestLimit));
  }
}

QSize MainWindow::WholeSize() const {
  return client_->size() + QSize(0, menuBar()->sizeHint().height());
}

// The window frame is known once the window is on the screen (and a window manager may still
// add one then); before that the available area bounds the client part.
void MainWindow::ShowCentred() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect room = screen->availableGeometry();
    const QSize frame = frameGeometry().size() - geometry().size();
    resize(WholeSize().boundedTo(room.size() - frame));
    const QSize outer = size() + frame;
    move(room.topLeft() +
         QPoint((room.width() - outer.width()) / 2, (room.height() - outer.height()) / 2));
  }
  show();
}

void MainWindow::UseLimits(LimitsTable limits) {
  live_->UseLimits(limits);
  alarms_ = std::make_unique<WindowAlarms>(std::move(limits), state_, *panel_, *navigator_, *tabs_,
                                           decimal_separator_);
}

void MainWindow::RunCommand(const std::function<void()>& command) {
  command();
  if (alarms_) alarms_->CatchUp();
  WriteActionsEnable();  // live frames arrive through here too
  hooks_->Flush();
}

// The exports act on the records: with none there is nothing to write.
void MainWindow::WriteActionsEnable() {
  const bool records = state_.records.Count() > 0;
  write_csv_->setEnabled(records);
  write_tlm_->setEnabled(records);
}

void MainWindow::OpenKissFile() {
  OpenFile(InputKind::Kiss);
}

void MainWindow::OpenSatnogsCsv() {
  OpenFile(InputKind::Satnogs);
}

// The open commands reset the records before they ask for files: a load still running would
// go on filling them, so it ends first.
void MainWindow::OpenFile(InputKind kind) {
  LoadCancel();
  std::unique_ptr<FileLoad> load;
  RunCommand([&] { load = OpenFileCommand(state_, *hooks_, selection_, *dialog_, kind); });
  LoadStart(std::move(load));
  ShowFileList();
}

// Files of which none can be read change nothing, a running load included.
void MainWindow::OpenFiles(const QStringList& paths) {
  std::vector<std::string> files;
  for (const QString& path : paths) files.push_back(PathBytes(QFileInfo(path).absoluteFilePath()));
  std::unique_ptr<FileLoad> load;
  RunCommand([&] { load = OpenFilesCommand(state_, *hooks_, selection_, std::move(files)); });
  if (load) LoadStart(std::move(load));
  ShowFileList();
}

void MainWindow::LoadStart(std::unique_ptr<FileLoad> load) {
  LoadCancel();
  if (!load) return;
  load_ = std::move(load);
  load_status_.Begin();
  load_timer_.start();
}

void MainWindow::LoadCancel() {
  load_timer_.stop();
  load_.reset();
  load_status_.ForgetEnd();
}

// Steps for about as long as the hooks gather widget updates, then lets events run.
void MainWindow::LoadSteps() {
  QElapsedTimer spent;
  spent.start();
  while (load_) {
    const LoadStep step = load_->Step();
    LoadStepShow(step);
    if (step.done) {
      LoadCancel();
    } else if (spent.elapsed() >= WindowHooks::kGatherMs) {
      break;
    }
  }
  if (alarms_) alarms_->CatchUp();
  WriteActionsEnable();
  hooks_->Flush();
}

void MainWindow::LoadStepShow(const LoadStep& step) {
  if (const std::optional<std::string> text = load_status_.StepText(step, state_.records.Limit())) {
    hooks_->StatusSet(*text);
  }
}

// List3 shows the selection the open commands keep.
void MainWindow::ShowFileList() {
  file_list_->clear();
  for (const std::string& path : selection_.Paths()) file_list_->addItem(LocalText(path));
}

void MainWindow::WriteCsvFile() {
  RunCommand([this] { WriteCsvFileCommand(state_, *hooks_, decimal_separator_); });
}

void MainWindow::WriteTlmFile() {
  RunCommand([this] {
    const std::optional<TelemetryRecord>& shown = panel_->Shown();
    WriteTlmFileCommand(state_, *hooks_, shown ? &*shown : nullptr, decimal_separator_,
                        panel_->Overrides());
  });
}

void MainWindow::ShowInfo() {
  if (!info_box_) info_box_ = new InfoBox(this);
  info_box_->show();
  info_box_->raise();
  info_box_->activateWindow();
}

InfoBox* MainWindow::OpenInfoBox() const {
  return info_box_;
}

void MainWindow::TakeSnapshot() {
  // The toolkit takes "/" as a folder separator on every platform, besides the native one.
  std::string separators = "/";
  if (QDir::separator() != QChar('/')) separators += QDir::separator().toLatin1();
  RunCommand([this, &separators] {
    const SnapshotParts parts{client_,
                              canvas_,
                              {panel_->BarToggle(), panel_->TimeToggle(), snapshot_button_},
                              separators};
    SnapshotCommand(state_, *hooks_, parts, *converter_);
  });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  LoadCancel();  // nothing of a session is kept: a load still running just ends
  event->accept();
  QCoreApplication::quit();  // an open about box closes with the program
}

// Files dropped on the window are opened, in place of a load that runs.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  const bool files = !urls.isEmpty() && std::all_of(urls.begin(), urls.end(), [](const QUrl& url) {
    return url.isLocalFile();
  });
  if (files) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  event->acceptProposedAction();
  // Opened once the drop has ended, so that the dragging program is not kept waiting.
  QTimer::singleShot(0, this, [this, paths] { OpenFiles(paths); });
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (canvas_) canvas_->FitTo(client_->size());
}

}  // namespace zavaz3
