// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MainWindow.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "WindowTestKit.h"
#include "config/ConfigLoad.h"
#include "core/ProgramInfo.h"
#include "core/TelemetryDecoder.h"
#include "output/Exports.h"
#include "ui/InfoBox.h"
#include "ui/ParameterPanel.h"
#include "ui/RecordNavigator.h"
#include "ui/SatellitePicture.h"
#include "ui/WindowHooks.h"
#include "ui/chart/HistoryChart.h"
#include "ui/live/LiveReception.h"
#include "ui/toolkit/FontMatch.h"
#include "ui/toolkit/TextCodec.h"

namespace zavaz3::testing {
namespace {

struct Place {
  const char* name;
  QRect twips;          // left, top, width, height as the window is laid out
  bool in_tab = false;  // relative to the tab control
};

QRect Pixels(QRect twips) {
  return {twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15};
}

// Value boxes and their unit labels, the counter and the status line take their widths from the
// fonts in use (text_fit_test checks them).
TEST(MainWindow, WidgetsStandAtTheirPlacesWithTheirNames) {
  WindowUnderTest t;
  const Place places[] = {
      {"Check5", {120, 120, 1215, 255}},           {"Shape10", {1560, 180, 255, 135}},
      {"Label2", {1920, 120, 5175, 255}},          {"SSTab1", {120, 480, 11055, 7815}},
      {"ProgressBar1", {120, 8160, 11055, 255}},   {"Command1", {120, 8400, 495, 315}},
      {"HScroll1", {9840, 8400, 1335, 375}},       {"Option1_0", {120, 480, 1815, 255}, true},
      {"Option1_7", {3600, 960, 1815, 255}, true}, {"Label7", {240, 1920, 3975, 255}, true},
      {"Label4", {6600, 1920, 4215, 255}, true},   {"Frame1", {120, 2280, 10815, 5055}, true},
  };
  auto* tabs = t.Find<QTabWidget>("SSTab1");
  for (const Place& p : places) {
    SCOPED_TRACE(p.name);
    QWidget* w = t.Find(p.name);
    ASSERT_NE(w, nullptr);
    const QPoint corner = p.in_tab ? w->mapTo(tabs, QPoint(0, 0)) : w->pos();
    EXPECT_EQ(QRect(corner, w->size()), Pixels(p.twips));
  }
  // Inside the chart frame, relative to it; the bar toggle stands over the chart's corner.
  EXPECT_EQ(t.Find("MSChart1")->geometry(), Pixels({120, 240, 10575, 4575}));
  EXPECT_EQ(t.Find("Check1")->geometry(), Pixels({10080, 4560, 375, 255}));
  tabs->setCurrentIndex(1);
  EXPECT_EQ(t.Find("Image1")->mapTo(tabs, QPoint(0, 0)), QPoint(48, 32));
  tabs->setCurrentIndex(2);
  EXPECT_EQ(t.Find("Text5")->mapTo(tabs, QPoint(0, 0)), QPoint(8, 32));
  EXPECT_EQ(t.Find("Text3")->mapTo(tabs, QPoint(0, 0)), QPoint(8, 392));
  EXPECT_EQ(t.Find("Text5")->size(), QSize(721, 329));
  EXPECT_EQ(t.Find("Text3")->size(), QSize(713, 97));

  for (const char* hidden : {"List3", "Picture2"}) EXPECT_TRUE(t.Find(hidden)->isHidden());
  auto* timer = t.window.findChild<QTimer*>("Timer1");
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 1000);
  EXPECT_EQ(t.window.windowTitle(), "ZAVAZ-3 Telemetry Decoder (DA5RA)");
  EXPECT_EQ(tabs->count(), 3);
  EXPECT_EQ(tabs->tabText(2), "Info");
}

TEST(MainWindow, MenusCarryTheirCaptionsMnemonicsAndShortcuts) {
  WindowUnderTest t;
  struct Item {
    const char* name;
    const char* caption;  // as shown: the mnemonic's "&" is not
    char mnemonic;
    const char* keys;
  };
  const Item items[] = {
      {"MnuOpenKISSFile", "Open KISS File", 'O', "Ctrl+O"},
      {"MnuOpenServerLog", "Open SatNOGS CSV", 'S', "Ctrl+Shift+O"},
      {"MenuFileExit", "Exit", 'x', "Ctrl+Q"},
      {"WriteCSVFile", "Write CSV File", 'C', "Ctrl+S"},
      {"WriteTLMFile", "Write TLM File", 'T', "Ctrl+T"},
      {"MnuInfo", "Info", 'I', "F1"},
  };
  for (const Item& item : items) {
    SCOPED_TRACE(item.name);
    auto* action = t.window.findChild<QAction*>(item.name);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(QString(action->text()).remove('&'), item.caption);
    EXPECT_EQ(QKeySequence::mnemonic(action->text()),
              QKeySequence(QString("Alt+") + QChar(item.mnemonic)));
    EXPECT_EQ(action->shortcut(), QKeySequence(item.keys));
  }
  EXPECT_EQ(t.window.findChild<QAction*>("MnuInfo")->menu(), nullptr);
  EXPECT_EQ(t.Find<QMenu>("MnuFile")->title(), "&File");
  EXPECT_EQ(t.Find<QMenu>("MnuSettings")->title(), "&TLM File");
}

TEST(MainWindow, ShortcutsRunTheirCommands) {
  WindowUnderTest t;
  QApplication::setActiveWindow(&t.window);
  t.dialog.answer = {DialogOutcome::Cancel, {}};
  QTest::keyClick(&t.window, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(t.dialog.filters, std::vector<std::string>{std::string(kKissFilter)});
  QTest::keyClick(&t.window, Qt::Key_F1);
  ASSERT_NE(t.window.OpenInfoBox(), nullptr);
  t.window.OpenInfoBox()->close();
}

// Files named on the command line or dropped: captures by content or by ".kss", exports by
// ".csv", opened together as one load; others are named in a message and left out.
class OpenFilesTest : public ::testing::Test {
 protected:
  OpenFilesTest() {
    capture = t.folder.Write("pass.kss", Capture({Frame(1), Frame(2)}));
    unnamed = t.folder.Write("pass-2024", Capture({Frame(3)}));
    export_ = t.folder.Write("observation.CSV",
                             "timestamp,frame\r\n2024-03-10 00:00:00," +
                                 samples::HexText(samples::TelemetryPayload(Frame(4))) + "\r\n");
    notes = t.folder.Write("notes.txt", "a station log");
  }

  std::vector<std::uint32_t> Counters() {
    std::vector<std::uint32_t> counters;
    for (int n = 1; n <= t.state.records.Count(); ++n) {
      counters.push_back(static_cast<std::uint32_t>(t.state.records.Slot(n).values[1]));
    }
    return counters;
  }

  static QStringList Qt(const std::vector<std::string>& paths) {
    QStringList list;
    for (const std::string& path : paths) list << QString::fromStdString(path);
    return list;
  }

  WindowUnderTest t;
  std::string capture, unnamed, export_, notes;
};

TEST_F(OpenFilesTest, EveryCaptureAndExportIsReadInOneLoad) {
  MessageBoxAnswerer answerer;
  t.window.OpenFiles(Qt({unnamed, export_, capture, notes}));
  t.WaitForLoad();
  // In file-list order: observation.CSV, pass-2024, pass.kss.
  EXPECT_EQ(Counters(), (std::vector<std::uint32_t>{4, 3, 1, 2}));
  EXPECT_EQ(t.state.input_paths, (std::vector<std::filesystem::path>{export_, unnamed, capture}));
  EXPECT_EQ(t.window.Hooks().CounterText(), "#1 / 4");
  ASSERT_EQ(answerer.seen.size(), 1U);
  EXPECT_NE(answerer.seen[0].text.find(notes), std::string::npos) << answerer.seen[0].text;
  EXPECT_EQ(t.window.findChild<QListWidget*>("List3")->count(), 3);
}

TEST_F(OpenFilesTest, NothingReadableChangesNothing) {
  t.window.OpenFiles(Qt({capture}));
  t.WaitForLoad();
  MessageBoxAnswerer answerer;
  t.window.OpenFiles(Qt({notes, t.folder.File("gone.txt")}));
  EXPECT_FALSE(t.window.Loading());
  EXPECT_EQ(Counters(), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(answerer.seen.size(), 1U);
}

TEST_F(OpenFilesTest, DroppedFilesAreOpened) {
  auto* mime = new QMimeData;
  mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(capture))});
  QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&t.window, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(100, 100), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&t.window, &drop);
  QCoreApplication::processEvents();  // opened once the drop has ended
  t.WaitForLoad();
  EXPECT_EQ(Counters(), (std::vector<std::uint32_t>{1, 2}));

  mime->setUrls({QUrl("https://example.org/pass.kss")});
  QDragEnterEvent remote(QPoint(100, 100), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&t.window, &remote);
  EXPECT_FALSE(remote.isAccepted()) << "only local files";
  delete mime;
}

TEST(MainWindow, MenusDialogsAndMessagesUseTheWindowsFont) {
  WindowUnderTest t;
  const QFont font = t.window.font();
  EXPECT_EQ(font, WindowFont());
  EXPECT_EQ(t.Find<QMenu>("MnuFile")->font(), font);
  EXPECT_EQ(t.Find<QMenu>("MnuSettings")->font(), font);
  QMessageBox box(&t.window);
  EXPECT_EQ(box.font(), font);
  QMessageBox alone;  // one without the window, as at start-up
  EXPECT_EQ(alone.font(), font);
  t.window.ShowInfo();
  EXPECT_EQ(t.window.OpenInfoBox()->font(), font);
  t.window.OpenInfoBox()->close();
}

TEST(MainWindow, StartsWithCaptionsSetAndEverythingElseEmpty) {
  WindowUnderTest t;
  ParameterPanel& panel = t.window.Panel();
  EXPECT_EQ(panel.Selector(10)->text(), "Angular Rate X");
  EXPECT_EQ(FrameBytes(panel.UnitLabel(10)->text()), "\xB0/s");
  EXPECT_EQ(panel.UnitLabel(4)->text(), "V");
  EXPECT_EQ(panel.UnitLabel(0)->text(), "");
  EXPECT_FALSE(panel.Selector(0)->isChecked());
  EXPECT_TRUE(panel.BarToggle()->isChecked());
  EXPECT_EQ(panel.ChartFrame()->title(), "");
  EXPECT_EQ(t.window.Hooks().CounterText(), "");
  EXPECT_TRUE(t.Find("ProgressBar1")->isHidden());
  EXPECT_FALSE(t.Find<QCheckBox>("Check5")->isChecked());
  auto* bar = t.Find<QScrollBar>("HScroll1");
  EXPECT_EQ(bar->minimum(), 1);
  EXPECT_EQ(bar->maximum(), 32767);
  EXPECT_EQ(bar->value(), 1);
}

TEST(MainWindow, AppliesTheSettingsOfConfIni) {
  WindowUnderTest t;
  const ConfigResult config = ConfigParse(
      "IMAGE_PATH=/srv/Shots/\r\nTCP_SERVER=modem\r\nTCP_PORT=8001\r\nSCREENSHOT=no\r\n");
  ASSERT_FALSE(config.error);
  t.window.ApplySettings(config.settings);
  EXPECT_EQ(t.state.image_path, "/srv/Shots/");
  EXPECT_EQ(t.Find<QLabel>("Label2")->text(), "[MODEM:8001]");
  EXPECT_EQ(t.window.Live().RemoteHost(), "MODEM");
  EXPECT_EQ(t.window.Live().RemotePort(), 8001);
  EXPECT_TRUE(t.Find("Command1")->isHidden());
}

TEST(MainWindow, OpenKissFileAsksWithTheKissFilterAndKeepsTheSelection) {
  WindowUnderTest t;
  const std::string path = t.Load({Frame(10), Frame(20)});
  ASSERT_EQ(t.dialog.filters.size(), 1u);
  EXPECT_EQ(t.dialog.filters[0], "KISS Files (*.kss)|*.kss|All Files (*.*)|*.*");
  auto* list = t.Find<QListWidget>("List3");
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->item(0)->text().toStdString(), path);
  EXPECT_EQ(t.state.records.Count(), 2);
  EXPECT_EQ(t.Find<QLineEdit>("Text4")->toolTip().toStdString(), path);
}

TEST(MainWindow, TooManyFilesShowsTheMessageUnderTheProgramTitle) {
  WindowUnderTest t;
  t.dialog.answer = {DialogOutcome::Selection,
                     "/caps" + std::string(1, '\0') + std::string(kResultTextLimit, 'a')};
  MessageBoxAnswerer answerer;
  t.Trigger("MnuOpenKISSFile");
  ASSERT_EQ(answerer.seen.size(), 1u);
  EXPECT_EQ(answerer.seen[0].title, "ZAVAZ-3 Telemetry Decoder");
  EXPECT_EQ(answerer.seen[0].text, "Es wurden zu viele Dateien ausgew\xC3\xA4hlt!");
  EXPECT_EQ(answerer.seen[0].icon, QMessageBox::NoIcon);
}

TEST(MainWindow, InfoTwiceOpensOneModelessAboutBox) {
  WindowUnderTest t;
  t.Trigger("MnuInfo");
  InfoBox* first = t.window.OpenInfoBox();
  ASSERT_NE(first, nullptr);
  t.Trigger("MnuInfo");
  EXPECT_EQ(t.window.OpenInfoBox(), first);
  EXPECT_EQ(t.window.findChildren<InfoBox*>().size(), 1);
  EXPECT_FALSE(first->isModal());
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->windowTitle(), "Info");
  EXPECT_EQ(first->findChild<QLabel*>("VersionLine")->text(), "Version 0.2    (22 Aug 2022)");
  EXPECT_FALSE(first->findChild<QLabel*>("Disclaimer")->text().isEmpty());

  const QImage picture = first->findChild<QLabel*>("Picture")->pixmap().toImage();
  EXPECT_EQ(picture.size(), QSize(300, 254));
  EXPECT_TRUE(picture.isGrayscale());
  EXPECT_EQ(first->findChild<QLabel*>("Picture")->size(), QSize(300, 254));

  // Closing unloads the box; the next "Info" makes a new one.
  first->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(t.window.OpenInfoBox(), nullptr);
  t.Trigger("MnuInfo");
  EXPECT_NE(t.window.OpenInfoBox(), nullptr);
}

// The report as the panel's widgets show it: captions, value boxes, unit labels, source label.
std::string PanelOnTheScreen(ParameterPanel& panel) {
  std::string text = std::string(kProgramTitle) + "\r\n" + std::string(53, '=') + "\r\n\r\n";
  text += FrameBytes(panel.SourceLabel()->text()) + "\r\n\r\n";
  for (int k = 0; k < kParameterCount; ++k) {
    text += FrameBytes(panel.Selector(k)->text()) + ": " + FrameBytes(panel.ValueBox(k)->text()) +
            " " + FrameBytes(panel.UnitLabel(k)->text()) + "\r\n";
  }
  return text;
}

// Types the text over what the box holds.
void Type(QLineEdit* box, const char* text) {
  box->selectAll();
  QTest::keyClick(box, Qt::Key_Delete);
  QTest::keyClicks(box, text);
}

// "Write TLM File", and the report that the status line names.
std::string TlmWritten(WindowUnderTest& t) {
  t.Trigger("WriteTLMFile");
  const std::string status = t.Find<QLineEdit>("Text4")->toolTip().toStdString();
  const std::string ending = " has been written";
  EXPECT_TRUE(status.ends_with(ending)) << status;
  return TempFolder::Read(status.substr(0, status.size() - ending.size()));
}

// In every state the panel can be in with a record, the report holds what it shows.
TEST(MainWindow, TlmReportIsWhatThePanelShows) {
  WindowUnderTest t;
  ParameterPanel& panel = t.window.Panel();
  const auto written = [&t] { return TlmWritten(t); };
  samples::Telemetry frame = Frame(1843200);
  frame.obc_id = 128;
  frame.burnwire = 1;
  frame.rates = {2001, -5, 0};
  t.Load({frame, Frame(2)}, "pass.kss");
  const std::string loaded = written();
  EXPECT_EQ(loaded, PanelOnTheScreen(panel)) << "a record";
  EXPECT_NE(loaded.find("\r\nVI0VEZ (ZAVAZ3)\r\n"), std::string::npos);
  EXPECT_NE(loaded.find("\r\nAngular Rate X: OFF \xB0/s\r\n"), std::string::npos);

  // What the user types goes in as it stands, until the box shows a record again.
  Type(panel.ValueBox(7), "typed");
  Type(panel.ValueBox(13), "");
  const std::string typed = written();
  EXPECT_EQ(typed, PanelOnTheScreen(panel)) << "typed";
  EXPECT_NE(typed.find("\r\nProcessor Curr: typed mA\r\nMCU"), std::string::npos);
  EXPECT_NE(typed.find("\r\nAnt Burnwire:  \r\n"), std::string::npos);

  t.Find<QScrollBar>("HScroll1")->setValue(2);
  EXPECT_EQ(written(), PanelOnTheScreen(panel)) << "the next record, typed text gone";
}

// Whatever drew the chart last, the panel and the report hold the record that the navigator
// stands on and the counter names, never the first.
TEST(MainWindow, TlmReportHoldsTheNavigatorsRecordAfterAChart) {
  struct Row {
    const char* what;
    std::function<void(WindowUnderTest&)> chart;
  };
  const Row rows[] = {
      {"a selector", [](WindowUnderTest& t) { t.window.Panel().Selector(4)->click(); }},
      {"a group",
       [](WindowUnderTest& t) {
         t.keys.shift = true;
         t.window.Panel().Selector(6)->click();
       }},
      {"the bar toggle", [](WindowUnderTest& t) { t.window.Panel().BarToggle()->click(); }},
      {"a live frame",
       [](WindowUnderTest& t) {
         TelemetryRecord live;
         live.values[1] = 7;
         t.state.records.Append(live);  // as the decoder appends it, then the refresh
         t.window.Hooks().NavigatorSetMax(t.state.records.Count());
         t.window.Hooks().PanelRefreshLive();
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WindowUnderTest t;
    std::vector<samples::Telemetry> frames;
    for (std::uint32_t n = 1; n <= 40; ++n) frames.push_back(Frame(1000 + n));
    t.Load(frames);
    t.Find<QScrollBar>("HScroll1")->setValue(31);
    row.chart(t);
    EXPECT_EQ(t.window.Hooks().CounterText().substr(0, 4), "#31 ");
    EXPECT_EQ(t.window.Panel().ValueBox(1)->text().toStdString(), "1031");
    const std::string report = TlmWritten(t);
    EXPECT_EQ(report, PanelOnTheScreen(t.window.Panel()));
    EXPECT_NE(report.find("\r\nMission Counter: 1031 \r\n"), std::string::npos) << report;
  }
}

// A session that loaded nothing is named by its first snapshot; its snapshots keep that name
// until a load names them. Its exports are disabled: there is no record to write.
TEST(MainWindow, ExportAndSnapshotNamesOfASessionThatLoadedNothing) {
  struct Row {
    const char* steps;  // T: TLM report, C: CSV export, S: snapshot, L: load "pass.kss"
    bool shots_in_working_folder;
    std::vector<std::string> names;  // what each step but L wrote, its status line, or "disabled"
  };
  const Row rows[] = {
      {"TS", false, {"disabled", "shots/zediraruz_screenshot.bmp"}},
      {"STCS",
       false,
       {"shots/zediraruz_screenshot.bmp", "disabled", "disabled",
        "shots/zediraruz_screenshot_2.bmp"}},
      {"SS", true, {"zediraruz_screenshot_snapshot.bmp", "zediraruz_screenshot_snapshot_2.bmp"}},
      {"TLTCS", false, {"disabled", "pass.tlm", "pass.csv", "shots/pass.bmp"}},
      {"SLS", false, {"shots/zediraruz_screenshot.bmp", "shots/pass.bmp"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.steps);
    WindowUnderTest t;
    WorkingFolder working(t.folder.Path());
    std::filesystem::create_directory(t.folder.Path() / "shots");
    t.state.image_path = t.folder.File(row.shots_in_working_folder ? "" : "shots/");
    const std::string folder = t.folder.Path().string() + "/";
    std::vector<std::string> names;
    for (const char* step = row.steps; *step != '\0'; ++step) {
      if (*step == 'L') {
        t.Load({Frame(1)}, "pass.kss");
        continue;
      }
      if (*step == 'S') {
        t.Find<QAbstractButton>("Command1")->click();
        names.push_back(t.converter.starts.back().back());
      } else if (const char* action = *step == 'T' ? "WriteTLMFile" : "WriteCSVFile";
                 !t.window.findChild<QAction*>(action)->isEnabled()) {
        names.push_back("disabled");
      } else {
        t.Trigger(action);
        std::string status = t.Find<QLineEdit>("Text4")->toolTip().toStdString();
        if (status.ends_with(" has been written")) status.erase(status.rfind(" has been written"));
        names.push_back(status);
      }
      if (names.back().starts_with(folder)) names.back().erase(0, folder.size());
    }
    EXPECT_EQ(names, row.names);
  }
}

TEST(MainWindow, CsvExportReportsInTheStatusLine) {
  WindowUnderTest t;
  t.Load({Frame(1), Frame(2), Frame(3)});
  t.Trigger("WriteCSVFile");
  const std::string csv = TempFolder::Read(ExportPath(t.state, ".csv"));
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4);
  EXPECT_EQ(t.Find<QLineEdit>("Text4")->toolTip().toStdString(),
            ExportPath(t.state, ".csv") + " has been written");
}

// p.csv and p.old.csv loaded together: the export of the current file would be named p.csv,
// the other input, which must stay as it is.
TEST(MainWindow, ExportsNeverWriteOverAFileOfTheLoad) {
  WindowUnderTest t;
  const std::string export_line =
      "2024-03-10 09:53:03|0000001D4AC556493056455A5A4156415A3300120003CC100D31A63C0008FFC3FFF101";
  const std::string newer = t.folder.Write("p.csv", export_line + "||Station_1\r\n");
  t.folder.Write("p.old.csv", export_line + "\r\n");
  t.dialog.answer = {DialogOutcome::Selection,
                     t.folder.Path().string() + '\0' + "p.csv" + '\0' + "p.old.csv"};
  t.Trigger("MnuOpenServerLog");
  t.WaitForLoad();
  ASSERT_EQ(t.state.current_file_path, t.folder.File("p.old.csv"));
  t.Trigger("WriteCSVFile");
  EXPECT_EQ(TempFolder::Read(newer), export_line + "||Station_1\r\n");
  EXPECT_EQ(t.Find<QLineEdit>("Text4")->toolTip().toStdString(),
            t.folder.File("p_tlm.csv") + " has been written");
  const std::string csv = TempFolder::Read(t.folder.File("p_tlm.csv"));
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3);  // the header, a record of each file
}

// Closing the window in the middle of a load ends the load and leaves the event loop: the
// program then ends as after any close, through its destructors.
// An export without CR LF is searched, rewritten and counted in steps too: closed part way, it
// stays as it was, with no new file beside it.
TEST(MainWindow, ClosingDuringALoadEndsItAndLeavesTheEventLoop) {
  std::string export_lines;
  for (int n = 0; n < 200000; ++n) {  // 22 MB: the rewrite alone takes about ninety steps
    export_lines += "2024-03-10 09:53:03|" + samples::HexText(samples::TelemetryPayload(Frame(n))) +
                    "||Station_1042-JO62\n";
  }
  struct Case {
    const char* menu;
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"MnuOpenKISSFile", "big.kss", Capture(std::vector<samples::Telemetry>(40000, Frame(1)))},
      {"MnuOpenServerLog", "big.csv", export_lines},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowUnderTest t;
    t.dialog.answer = {DialogOutcome::Selection, t.folder.Write(c.name, c.content)};
    t.Trigger(c.menu);
    ASSERT_TRUE(t.window.Loading());
    QTimer::singleShot(0, &t.window, &QWidget::close);          // after the first steps
    QTimer::singleShot(5000, &App(), &QCoreApplication::quit);  // a guard, should the close fail
    QElapsedTimer elapsed;
    elapsed.start();
    App().exec();
    EXPECT_LT(elapsed.elapsed(), 4000);
    EXPECT_FALSE(t.window.Loading());
    EXPECT_TRUE(t.window.isHidden());
    EXPECT_LT(t.state.records.Count(), 40000);
    EXPECT_TRUE(t.Find<QProgressBar>("ProgressBar1")->isHidden());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(TempFolder::Read(t.folder.File(c.name)) == c.content);
    std::vector<std::string> others;  // a new export left beside it, say
    for (const auto& entry : std::filesystem::directory_iterator(t.folder.Path())) {
      const std::string name = entry.path().filename().string();
      if (name != c.name && name != "image.jpg") others.push_back(name);
    }
    EXPECT_EQ(others, std::vector<std::string>{});
  }
}

// A file that cannot be read is named in the status line with the reason.
TEST(MainWindow, TheStatusLineNamesAFileThatCannotBeRead) {
  WindowUnderTest t;
  std::filesystem::create_directory(t.folder.File("folder.kss"));
  std::filesystem::create_directory(t.folder.File("folder.csv"));
  struct Case {
    const char* menu;
    std::string path;
    std::string status;
  };
  const Case cases[] = {
      {"MnuOpenKISSFile", t.folder.File("gone.kss"),
       " could not be read: No such file or directory"},
      {"MnuOpenKISSFile", t.folder.File("folder.kss"), " could not be read: Is a directory"},
      {"MnuOpenServerLog", t.folder.File("folder.csv"),
       " could not be read: Is a directory; the load stopped here"},
  };
  for (const Case& c : cases) {
    t.dialog.answer = {DialogOutcome::Selection, c.path};
    t.Trigger(c.menu);
    t.WaitForLoad();
    EXPECT_EQ(t.Find<QLineEdit>("Text4")->toolTip().toStdString(), c.path + c.status);
  }
}

// Whether the status line shows `whole`: all of it or, where the line is too short for it in the
// font at hand, its start and end around an ellipsis.
bool StatusShows(const std::string& shown, const std::string& whole) {
  const std::string ellipsis = "\u2026";
  const std::size_t at = shown.find(ellipsis);
  if (at == std::string::npos) return shown == whole;
  const std::string head = shown.substr(0, at);
  const std::string tail = shown.substr(at + ellipsis.size());
  return head.size() + tail.size() < whole.size() && whole.starts_with(head) &&
         whole.ends_with(tail);
}

// Past the record limit a capture is still read to its end, for the picture: the status line
// says so while that goes on and tells the limit alone once the load is done. A later file of the
// load that refuses nothing keeps its name in view.
TEST(MainWindow, PastTheRecordLimitTheStatusLineSaysTheLoadReadsOn) {
  WindowUnderTest t;
  const int limit = RecordStore::kMaxRecords;
  const std::string past =
      t.folder.Write("past.kss", Capture(std::vector<samples::Telemetry>(limit + 3000, Frame(1))));
  const std::string at =
      t.folder.Write("at.kss", Capture(std::vector<samples::Telemetry>(limit, Frame(1))));
  samples::Bytes block;
  samples::AppendKiss(block, samples::ImageBlockFrame(0, {}));
  const std::string picture =
      t.folder.Write("picture.kss", std::string(block.begin(), block.end()));
  const std::string limit_text(kRecordLimitMessage);
  const std::string reading_on = limit_text + "; reading on for image blocks";
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> shown;  // the status line's texts, in turn
  };
  const Case cases[] = {
      {"past the limit", {past}, {past, reading_on, limit_text}},
      {"up to the limit, nothing refused", {at}, {at}},
      {"a file after the limit", {past, picture}, {past, reading_on, picture}},
  };
  auto* status = t.Find<QLineEdit>("Text4");
  for (const Case& c : cases) {
    std::vector<std::string> shown;
    const QMetaObject::Connection watch =
        QObject::connect(status, &QLineEdit::textChanged,
                         [&](const QString& text) { shown.push_back(text.toStdString()); });
    QStringList files;
    for (const std::string& file : c.files) files << QString::fromStdString(file);
    t.window.OpenFiles(files);
    t.WaitForLoad();
    QObject::disconnect(watch);
    ASSERT_EQ(shown.size(), c.shown.size()) << c.name;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      EXPECT_TRUE(StatusShows(shown[i], c.shown[i])) << c.name << ": " << shown[i];
    }
    EXPECT_EQ(t.state.records.Count(), limit) << c.name;
  }
}

// conf.ini's MAX_RECORDS moves the limit: the navigator, the counter and the chart go past 32767,
// and the status line names the limit reached.
TEST(MainWindow, TheRecordLimitOfTheSettingsTakesLargerCounts) {
  WindowUnderTest t;
  StartupSettings settings;
  settings.max_records = 40000;
  t.window.ApplySettings(settings);
  const std::vector<samples::Telemetry> frames(40010, Frame(1));
  t.Load(frames, "long.kss");
  EXPECT_EQ(t.state.records.Count(), 40000);
  EXPECT_EQ(t.Find<QScrollBar>("HScroll1")->maximum(), 40000);
  EXPECT_EQ(t.window.Hooks().CounterText(), "#1 / 40000");
  EXPECT_EQ(t.Find<QLineEdit>("Text4")->toolTip().toStdString(),
            "Record limit of 40000 reached: further telemetry frames are not decoded");
  EXPECT_EQ(t.window.Panel().Chart()->Model().rows, 40000);
}

// A second open while a load runs ends that load; only the new selection is read.
TEST(MainWindow, AnOpenDuringALoadReplacesIt) {
  WindowUnderTest t;
  // Large enough (15 MB) that a slice of steps (about 16 ms) never reads it all.
  const std::vector<samples::Telemetry> frames(400000, Frame(1));
  t.dialog.answer = {DialogOutcome::Selection, t.folder.Write("big.kss", Capture(frames))};
  t.Trigger("MnuOpenKISSFile");
  QCoreApplication::processEvents();  // a few steps of the big capture
  ASSERT_TRUE(t.window.Loading());
  t.Load({Frame(7), Frame(8)}, "small.kss");
  ASSERT_EQ(t.state.records.Count(), 2);
  EXPECT_EQ(t.state.records.Slot(1).values[1], 7);
  EXPECT_EQ(t.state.current_file_path, t.folder.File("small.kss"));
  EXPECT_EQ(t.window.Hooks().CounterText(), "#1 / 2");
}

// A load that gives no record says why, and nothing of an earlier load stays in view: no
// counter, no chart, no export of records that are gone.
TEST(MainWindow, ALoadWithoutRecordsSaysWhyAndShowsNothingOfAnEarlierOne) {
  struct Case {
    const char* menu;
    const char* name;
    std::optional<std::string> content;  // nothing: no such file
    std::string status;                  // after the path
  };
  const Case cases[] = {
      {"MnuOpenKISSFile", "empty.kss", "", ": no KISS frame found"},
      {"MnuOpenKISSFile", "notes.kss", "a station log\r\n", ": no KISS frame found"},
      {"MnuOpenKISSFile", "frame-ends.kss", "\xC0\xC0\xC0", ": no KISS frame found"},
      {"MnuOpenKISSFile", "other.kss", std::string("\xC0\x00\x11\x22\xC0", 5),
       ": no telemetry frame found"},
      {"MnuOpenKISSFile", "stamp.kss",
       std::string("\xC0\x09\x00\x00\x01\x82\xC5\x6C\x86\x00\xC0", 11),
       ": no telemetry frame found"},
      {"MnuOpenKISSFile", "gone.kss", std::nullopt,
       " could not be read: No such file or directory"},
      {"MnuOpenServerLog", "notes.csv", "a station log\r\n", ": no telemetry frame found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowUnderTest t;
    t.Load({Frame(1), Frame(2)}, "pass.kss");
    t.keys.shift = true;  // a group chart, whose title and series differ from the load's
    t.window.Panel().Selector(4)->click();
    ASSERT_EQ(t.window.Panel().Chart()->Model().series.size(), 3U);

    const std::string path = c.content ? t.folder.Write(c.name, *c.content) : t.folder.File(c.name);
    t.dialog.answer = {DialogOutcome::Selection, path};
    t.Trigger(c.menu);
    t.WaitForLoad();
    EXPECT_EQ(t.Find<QLineEdit>("Text4")->toolTip().toStdString(), path + c.status);
    EXPECT_EQ(t.window.Hooks().CounterText(), "");
    EXPECT_EQ(t.window.Panel().ChartFrame()->title(), "");
    EXPECT_EQ(t.window.Panel().Chart()->Model(), ChartModel{});
    EXPECT_FALSE(t.window.findChild<QAction*>("WriteCSVFile")->isEnabled());
  }
}

// Exports are named after the last file that gave records; at the end of the load the status
// line names each file it left out, once.
TEST(MainWindow, ExportsAreNamedAfterTheLastFileThatGaveRecords) {
  struct Row {
    std::vector<std::string> files;  // "good": two records, "empty": no byte, "text": a text
    std::string stem;                // of the exports
    std::vector<std::string> left_out;
  };
  const Row rows[] = {
      {{"nosuch.kss", "good.kss", "text.kss"}, "good", {"nosuch.kss", "text.kss"}},
      {{"a-good.kss", "b-good.kss", "c-empty.kss"}, "b-good", {"c-empty.kss"}},
      {{"a-empty.kss", "b-good.kss"}, "b-good", {"a-empty.kss"}},  // named again at the end
      {{"a-good.kss", "b-nosuch.kss", "c-good.kss"}, "c-good", {"b-nosuch.kss"}},
  };
  const auto is = [](const std::string& name, const char* kind) {
    return name.find(kind) != std::string::npos;
  };
  for (const Row& row : rows) {
    WindowUnderTest t;
    QStringList paths;
    for (const std::string& name : row.files) {
      const std::string path = t.folder.File(name);
      if (is(name, "good")) t.folder.Write(name, Capture({Frame(1), Frame(2)}));
      if (is(name, "empty")) t.folder.Write(name, "");
      if (is(name, "text")) t.folder.Write(name, "a station log\r\n");
      paths << QString::fromStdString(path);
    }
    SCOPED_TRACE(paths.join(' ').toStdString());
    t.window.OpenFiles(paths);
    t.WaitForLoad();
    std::string status;
    for (const std::string& name : row.left_out) {
      if (!status.empty()) status += "; ";
      status += t.folder.File(name) + (is(name, "nosuch")
                                           ? " could not be read: No such file or directory"
                                           : ": no KISS frame found");
    }
    EXPECT_EQ(t.Find<QLineEdit>("Text4")->toolTip().toStdString(), status);
    t.Trigger("WriteCSVFile");
    EXPECT_EQ(t.Find<QLineEdit>("Text4")->toolTip().toStdString(),
              t.folder.File(row.stem + ".csv") + " has been written");
    t.Trigger("WriteTLMFile");
    EXPECT_EQ(t.Find<QLineEdit>("Text4")->toolTip().toStdString(),
              t.folder.File(row.stem + ".tlm") + " has been written");
  }
}

// Write CSV File and Write TLM File act on the records: disabled while there is none, whether
// from the start, after an open that reset them or after a load that gave none.
TEST(MainWindow, ExportsAreDisabledWithoutARecord) {
  WindowUnderTest t;
  WorkingFolder working(t.folder.Path());  // where a report of nothing would land
  const auto enabled = [&t] {
    const bool csv = t.window.findChild<QAction*>("WriteCSVFile")->isEnabled();
    EXPECT_EQ(t.window.findChild<QAction*>("WriteTLMFile")->isEnabled(), csv);
    return csv;
  };
  EXPECT_FALSE(enabled()) << "at start";
  QApplication::setActiveWindow(&t.window);
  QTest::keyClick(&t.window, Qt::Key_T, Qt::ControlModifier);
  QTest::keyClick(&t.window, Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(std::filesystem::is_empty(t.folder.Path())) << "the shortcuts write nothing";

  t.Load({Frame(1)}, "pass.kss");
  EXPECT_TRUE(enabled()) << "a record loaded";
  t.dialog.answer = {DialogOutcome::Cancel, {}};
  t.Trigger("MnuOpenKISSFile");
  EXPECT_FALSE(enabled()) << "an open resets the records";
  t.Load({Frame(1)}, "pass.kss");
  t.Load({}, "empty.kss");
  EXPECT_FALSE(enabled()) << "a load without records";
}

TEST(MainWindow, ClosingWhenIdleLeavesTheEventLoop) {
  WindowUnderTest t;
  QTimer::singleShot(0, &t.window, &QWidget::close);
  QTimer::singleShot(2000, &App(), &QCoreApplication::quit);  // a guard, should the close fail
  QElapsedTimer elapsed;
  elapsed.start();
  App().exec();
  EXPECT_LT(elapsed.elapsed(), 1500);
  EXPECT_TRUE(t.window.isHidden());
}

}  // namespace
}  // namespace zavaz3::testing
