// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WindowHooks.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QWheelEvent>

#include <limits>

#include "WindowTestKit.h"
#include "support/QtWait.h"
#include "ui/ParameterPanel.h"
#include "ui/RecordNavigator.h"
#include "ui/chart/HistoryChart.h"
#include "ui/monitor/MonitorView.h"

namespace zavaz3::testing {
namespace {

class HooksTest : public ::testing::Test {
 protected:
  // Gtest builds a new fixture for each test, so every test gets a new window with its own hook
  // object and starts from nothing gathered.
  WindowHooks& hooks() { return t.window.Hooks(); }
  WindowUnderTest t;
};

TEST_F(HooksTest, MonitorKeepsExactlyWhatWasAppendedButGathersItsRefits) {
  auto* monitor = t.Find<MonitorView>("Text5");
  int refits = 0;
  // The monitor's refits are counted as changes of its vertical scroll bar's range. Appends that
  // are gathered together should move the range once per batch, not once per line.
  QObject::connect(monitor->verticalScrollBar(), &QScrollBar::rangeChanged, [&] { ++refits; });
  std::string expected;
  QElapsedTimer elapsed;
  elapsed.start();
  // There are 20000 lines, each with a byte above 0x7F and a CRLF ending. The stored text must
  // match their concatenation byte for byte.
  for (int n = 0; n < 20000; ++n) {
    const std::string line = "2024-03-10 00:00:00 | " + std::to_string(n) + "AB\xB0\r\n";
    hooks().MonitorAppend(line);
    expected += line;
  }
  const qint64 ms = elapsed.elapsed();
  EXPECT_EQ(hooks().MonitorText(), expected);
  // Refits are bounded by time: at most one per kGatherMs of loop time, plus two. For example, a
  // 500 ms loop with kGatherMs at 50 would allow at most 12.
  EXPECT_LE(refits, ms / WindowHooks::kGatherMs + 2);
  // At least one refit must have happened, so gathering only spaces the refits out and never skips
  // them all.
  EXPECT_GT(refits, 0);

  hooks().MonitorAppend("pending\r\n");
  // Clearing also drops the gathered "pending" line. Without that, the line would reach the
  // monitor after the clear.
  hooks().MonitorClear();  // also drops what was not yet handed over
  EXPECT_EQ(hooks().MonitorText(), "");
}

TEST_F(HooksTest, GatheredUpdatesReachTheWidgetsWhenEventsRun) {
  // Anything left from construction is flushed first. The counter text and the 100 lines after it
  // are then left gathered, with no Flush.
  hooks().Flush();
  hooks().CounterSet("#5 / 9");
  for (int n = 0; n < 100; ++n) hooks().MonitorAppend("x\r\n");
  const QScrollBar* lines = t.Find<MonitorView>("Text5")->verticalScrollBar();
  const auto shown = [&] {
    return t.Find<QLineEdit>("Text2")->text() == "#5 / 9" &&
           lines->maximum() + lines->pageStep() == 101;
  };
  // WaitFor runs events until `shown` holds. It passes only if the gathered updates are handed to
  // the widgets by the event loop, with no read and no Flush.
  EXPECT_TRUE(WaitFor(shown)) << "nothing reads them, yet they reach the widgets";
}

TEST_F(HooksTest, NavigatorKeepsAMaximumOfZeroAboveItsMinimumOfOne) {
  RecordNavigator& navigator = t.window.Navigator();
  auto* bar = t.Find<QScrollBar>("HScroll1");
  hooks().NavigatorSetMax(240);
  bar->setValue(57);
  EXPECT_EQ(hooks().CounterText(), "#57 / 240");

  int changes = 0;
  QObject::connect(bar, &QScrollBar::valueChanged, [&] { ++changes; });
  // Lowering the maximum to 5 pulls the value from 57 down to 5.
  hooks().NavigatorSetMax(5);  // pulls the value down; not a change by the user
  EXPECT_EQ(navigator.Value(), 5);
  // With a maximum of 0, the navigator reports 0 but keeps its value at 1, and the bar stays at
  // the range 1..1.
  hooks().NavigatorSetMax(0);
  EXPECT_EQ(navigator.Maximum(), 0);
  EXPECT_EQ(navigator.Value(), 1);
  EXPECT_EQ(bar->minimum(), 1);
  EXPECT_EQ(bar->maximum(), 1);
  // Neither clamp emits valueChanged, and the counter still shows the last value the user chose
  // against the last maximum.
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(hooks().CounterText(), "#57 / 240");
}

TEST_F(HooksTest, ProgressBarTakesGatheredValuesAndRefusesAMaximumOfZero) {
  auto* bar = t.Find<QProgressBar>("ProgressBar1");
  hooks().ProgressSetMax(10);
  hooks().ProgressSetValue(4);
  // No Flush is called before these checks, yet the bar already shows the maximum of 10 and the
  // value of 4.
  hooks().ProgressShow(true);
  EXPECT_FALSE(bar->isHidden());
  EXPECT_EQ(bar->maximum(), 10);
  EXPECT_EQ(bar->value(), 4);
  // A maximum of 0 is refused: after the flush the bar still has its earlier maximum of 10.
  hooks().ProgressSetMax(0);
  hooks().Flush();
  EXPECT_EQ(bar->maximum(), 10);
  hooks().ProgressShow(false);
  EXPECT_TRUE(bar->isHidden());
}

// A file's byte offsets pass what the bar's int holds: the bar moves in step over any size, and a
// small file after a large one is shown at its own scale.
TEST_F(HooksTest, ProgressBarMovesOverFilesPastTwoGibibytes) {
  auto* bar = t.Find<QProgressBar>("ProgressBar1");
  // kGiB is 2^30. Five of them, 5,368,709,120, is more than an int holds.
  constexpr std::int64_t kGiB = std::int64_t{1} << 30;
  struct Row {
    std::int64_t maximum;
    std::int64_t value;
  };
  // The rows cover offsets on both sides of INT_MAX and 2^31, and the int64 maximum. The last row,
  // {10, 4}, checks that a small file after huge ones loses the earlier scale.
  const Row rows[] = {
      {5 * kGiB, 0},
      {5 * kGiB, 2 * kGiB + 1},
      {5 * kGiB, 3 * kGiB},
      {5 * kGiB, 5 * kGiB - 36},
      {5 * kGiB, 5 * kGiB},
      {std::int64_t{1} << 62, std::int64_t{1} << 61},
      {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max() / 4},
      {std::numeric_limits<int>::max(), std::numeric_limits<int>::max() - 1},
      {std::int64_t{1} << 31, (std::int64_t{1} << 31) - 1},
      {10, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.value) + " of " + std::to_string(row.maximum));
    hooks().ProgressSetMax(row.maximum);
    hooks().ProgressSetValue(row.value);
    hooks().Flush();
    ASSERT_GT(bar->maximum(), 0);
    const double wanted = double(row.value) / double(row.maximum);
    // The bar's fraction must match the file's fraction within 1e-8. For example, 2 GiB + 1 of 5
    // GiB must read as 0.4 of the bar.
    EXPECT_NEAR(double(bar->value()) / double(bar->maximum()), wanted, 1e-8);
    // Rounding must not fill the bar early. With a 5 GiB maximum halved twice to 1,342,177,280,
    // the value 5 GiB - 36 becomes 9 below that maximum, so the bar is not full.
    EXPECT_EQ(bar->value() == bar->maximum(), row.value == row.maximum) << "full only at the end";
    if (row.maximum <= std::numeric_limits<int>::max()) {
      EXPECT_EQ(bar->maximum(), row.maximum) << "a maximum that fits is taken as it is";
    } else {
      // A maximum too large for an int must still land above INT_MAX/2, that is 1,073,741,823. For
      // 5 GiB, halving twice gives 1,342,177,280, which passes, while halving three times gives
      // 671,088,640, which would fail.
      EXPECT_GT(bar->maximum(), std::numeric_limits<int>::max() / 2) << "shifted no further";
    }
  }
}

TEST_F(HooksTest, BusyPointerStaysBalanced) {
  // Qt stacks override cursors. Two trues followed by one false leaving no cursor shows the hook
  // sets it only once. A second false leaves nothing to remove.
  hooks().BusyCursor(true);
  hooks().BusyCursor(true);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  hooks().BusyCursor(false);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  hooks().BusyCursor(false);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(HooksTest, MessageBoxShowsTitleTextAndIcon) {
  // The answerer records each message box that opens, with its title, text and icon.
  MessageBoxAnswerer answerer;
  hooks().ShowMessage("nconvert.exe not found", MessageIcon::Information, "Error");
  // An empty title falls back to the application's title, and MessageIcon::None maps to
  // QMessageBox::NoIcon.
  hooks().ShowMessage("plain", MessageIcon::None, "");
  ASSERT_EQ(answerer.seen.size(), 2u);
  EXPECT_EQ(answerer.seen[0].title, "Error");
  EXPECT_EQ(answerer.seen[0].text, "nconvert.exe not found");
  EXPECT_EQ(answerer.seen[0].icon, QMessageBox::Information);
  EXPECT_EQ(answerer.seen[1].title, "ZAVAZ-3 Telemetry Decoder");
  EXPECT_EQ(answerer.seen[1].icon, QMessageBox::NoIcon);
}

TEST_F(HooksTest, StatusLineReadsPathsAsUtf8AndOtherBytesAsLatin1) {
  auto* status = t.Find<QLineEdit>("Text4");
  // This string is valid UTF-8 and is read as such. The next string is not valid UTF-8 and falls
  // back to Latin-1.
  hooks().StatusSet("/caps/\xC3\xBC.kss has been written");
  EXPECT_EQ(status->text(), QString::fromUtf8("/caps/\u00FC.kss has been written"));
  hooks().StatusSet("ausgew\xE4hlt");
  EXPECT_EQ(status->text(), QString::fromUtf8("ausgew\u00E4hlt"));
}

TEST_F(HooksTest, PictureViewShowsAPictureAtItsSizeAndKeepsItOnAFailure) {
  QImage picture(120, 90, QImage::Format_RGB32);
  picture.fill(Qt::darkGray);
  const std::string path = t.folder.File("image.jpg");
  ASSERT_TRUE(picture.save(QString::fromStdString(path), "JPG"));
  auto* view = t.Find<QLabel>("Image1");
  // The label takes the picture at its own size, 120 by 90, and resizes itself to it.
  hooks().PictureShow(path);
  EXPECT_EQ(view->pixmap().size(), QSize(120, 90));
  EXPECT_EQ(view->size(), QSize(120, 90));

  t.folder.Write("broken.jpg", "not a picture");
  // A file that is not an image and a path that does not exist both leave the last good picture on
  // show.
  hooks().PictureShow(t.folder.File("broken.jpg"));
  hooks().PictureShow(t.folder.File("missing.jpg"));
  EXPECT_EQ(view->pixmap().size(), QSize(120, 90));
}

TEST_F(HooksTest, FrameTextsKeepEveryByte) {
  hooks().BlockMapSet("*(1)\xB0");
  // The byte above 0x7F comes back through Latin-1, not dropped or replaced.
  EXPECT_EQ(t.Find<QPlainTextEdit>("Text3")->toPlainText(), QString::fromLatin1("*(1)\xB0"));
  hooks().ValueBoxesClear();
  // The clear empties every value box, kParameterCount of them.
  for (int k = 0; k < kParameterCount; ++k) EXPECT_EQ(t.window.Panel().ValueBox(k)->text(), "");
}

// After a load the panel charts OBC ID before Mission Counter, so the chart of a new file shows
// all rows, even of the same parameter and as many rows. A live refresh keeps the user's zoom.
TEST_F(HooksTest, ANewLoadShowsAllRowsAndALiveRefreshKeepsTheZoom) {
  std::vector<samples::Telemetry> frames;
  for (std::uint32_t n = 1; n <= 40; ++n) frames.push_back(Frame(n));
  t.Load(frames);
  HistoryChart& chart = *t.window.Panel().Chart();
  const QPointF pos = chart.Layout().Plot().center();
  // The wheel turns three notches of 120 each over the plot's centre, which must leave the chart
  // zoomed.
  QWheelEvent wheel(pos, chart.mapToGlobal(pos), QPoint(), QPoint(0, 3 * 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&chart, &wheel);
  const ChartZoom zoomed = chart.Zoom();
  ASSERT_TRUE(zoomed.Zoomed());

  // A live refresh keeps both the zoom's first row and its row count.
  hooks().PanelRefreshLive();
  EXPECT_EQ(chart.Zoom().First(), zoomed.First());
  EXPECT_EQ(chart.Zoom().Count(), zoomed.Count());
  // Loading the same 40 frames under another file name counts as a new load: the zoom is dropped
  // and all 40 rows show.
  t.Load(frames, "again.kss");
  EXPECT_FALSE(chart.Zoom().Zoomed());
  EXPECT_EQ(chart.Zoom().Count(), 40);
}

}  // namespace
}  // namespace zavaz3::testing
