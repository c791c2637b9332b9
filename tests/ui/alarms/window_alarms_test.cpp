// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/alarms/WindowAlarms.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "ui/ParameterPanel.h"
#include "ui/RecordNavigator.h"
#include "ui/WindowTestKit.h"
#include "ui/chart/HistoryChart.h"
#include "ui/toolkit/TextCodec.h"

namespace zavaz3::testing {
namespace {

constexpr int kObc = ParameterIndex("OBC ID");
constexpr int kBattery = ParameterIndex("Battery Volt");
constexpr int kMcuTemp = ParameterIndex("MCU Temp");

constexpr std::string_view kLimits =
    "[OBC ID]\nwarning = REDUNDANT\n"
    "[Battery Volt]\nwarning = 3.5 .. 4.25\ncritical = 3.3 .. 4.4\n"
    "[MCU Temp]\nwarning = -10 .. 50\ncritical = -20 .. 60\n";

// Records on and just past each bound of the battery's limits, the redundant OBC and a hot MCU.
std::vector<samples::Telemetry> EdgeRecords() {
  const struct {
    double volt;
    std::uint8_t obc;
    int mcu;
  } rows[] = {
      {3.50, 0, 50},    // 1: on the warning bounds: in limits
      {3.48, 0, 51},    // 2: warning, warning
      {3.30, 128, 60},  // 3: warning, REDUNDANT, warning (both on the critical bounds)
      {3.28, 0, 61},    // 4: critical, critical
      {4.24, 0, 20},    // 5: all in limits
      {4.40, 0, 20},    // 6: warning
      {4.42, 0, 20},    // 7: critical
  };
  std::vector<samples::Telemetry> frames;
  for (const auto& r : rows) {
    samples::Telemetry t = Frame(static_cast<std::uint32_t>(frames.size() + 1));
    t.battery_volt = r.volt;
    t.obc_id = r.obc;
    t.mcu_temp = r.mcu;
    frames.push_back(t);
  }
  return frames;
}

class WindowAlarmsTest : public ::testing::Test {
 protected:
  WindowAlarmsTest() {
    t.window.UseLimits(LimitsParseText(kLimits, "limits.ini").table);
    t.Load(EdgeRecords());
  }
  WindowAlarms& alarms() { return *t.window.Alarms(); }
  ParameterPanel& panel() { return t.window.Panel(); }
  QScrollBar* navigator() { return t.window.Navigator().Bar(); }
  void Show(int n) {
    navigator()->setValue(n);
    QCoreApplication::processEvents();
  }
  std::string Marks(int n) {
    Show(n);
    std::string marks;
    for (const int k : {kObc, kBattery, kMcuTemp}) {
      const AlarmMark* box = alarms().Marks().BoxMark(k);
      const AlarmMark* selector = alarms().Marks().SelectorMark(k);
      EXPECT_EQ(box->Level(), selector->Level()) << k;
      EXPECT_EQ(box->isVisible(), box->Level() != AlarmLevel::Ok) << k;
      marks += "owc"[static_cast<int>(box->Level())];
    }
    return marks;
  }

  WindowUnderTest t;
};

TEST_F(WindowAlarmsTest, BoxesAndSelectorsOfParametersInAlarmAreMarked) {
  // OBC ID, Battery Volt, MCU Temp.
  const char* expected[] = {"ooo", "oww", "www", "occ", "ooo", "owo", "oco"};
  for (int n = 1; n <= 7; ++n) EXPECT_EQ(Marks(n), expected[n - 1]) << "record " << n;

  Show(4);
  EXPECT_EQ(panel().ValueBox(kBattery)->toolTip(), "critical: below 3.3 V");
  EXPECT_EQ(panel().ValueBox(kMcuTemp)->toolTip(), "critical: above 60 C");
  EXPECT_EQ(panel().Selector(kBattery)->toolTip(), "critical: below 3.3 V");
  EXPECT_EQ(panel().ValueBox(kObc)->toolTip(), "");
  Show(3);
  EXPECT_EQ(panel().ValueBox(kObc)->toolTip(), "warning: REDUNDANT");
  EXPECT_EQ(panel().ValueBox(kBattery)->toolTip(), "warning: below 3.5 V");
}

// The capture of the panel with record 4 (critical) and record 6 (warning) shows each box's frame
// in its level's colour; the pictures stay in the build folder to be looked at.
TEST_F(WindowAlarmsTest, TheCaptureShowsTheLevelsColoursAndBadges) {
  for (const auto& [n, colour] : {std::pair{4, AlarmColour(AlarmLevel::Critical)},
                                  std::pair{6, AlarmColour(AlarmLevel::Warning)}}) {
    Show(n);
    const QImage capture = panel().grab().toImage();
    capture.save(QString("window_alarms_record%1.png").arg(n));
    QLineEdit* box = panel().ValueBox(kBattery);
    const QPoint frame = box->mapTo(&panel(), QPoint(0, box->height() / 2));
    const double ratio = capture.devicePixelRatio();
    EXPECT_EQ(capture.pixelColor(QPoint(frame.x() * ratio, frame.y() * ratio)), colour) << n;
    // The badge at the box's right end: not the box's white, not the frame's colour alone.
    const QPoint badge = box->mapTo(&panel(), QPoint(box->width() - 6, box->height() / 2));
    EXPECT_NE(capture.pixelColor(QPoint(badge.x() * ratio, badge.y() * ratio)), Qt::white) << n;
  }
}

int PixelsOf(const QImage& image, const QColor& colour) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y) == colour;
  }
  return count;
}

// The battery's chart: its limits as lines, its bars in alarm in their level's colour; a
// parameter without limits has neither.
TEST_F(WindowAlarmsTest, TheChartDrawsTheLimitsAndTheRowsInAlarm) {
  HistoryChart* chart = panel().Chart();
  const QColor red = AlarmColour(AlarmLevel::Critical);
  const QColor amber = AlarmColour(AlarmLevel::Warning);
  for (const bool bars : {true, false}) {
    chart->ChartSingleSeries(t.state.records, kBattery, bars);
    const QImage with = chart->grab().toImage();
    with.save(QString("window_alarms_chart_%1.png").arg(bars ? "bars" : "lines"));
    EXPECT_GT(PixelsOf(with, red), 20) << bars;
    EXPECT_GT(PixelsOf(with, amber), 20) << bars;
  }
  chart->ChartSingleSeries(t.state.records, ParameterIndex("PA Temp"), true);
  const QImage without = chart->grab().toImage();
  EXPECT_EQ(PixelsOf(without, red), 0);
  EXPECT_EQ(PixelsOf(without, amber), 0);
}

TEST_F(WindowAlarmsTest, CtrlArrowsOnTheNavigatorJumpToRecordsInAlarm) {
  Show(1);
  navigator()->setFocus();
  const struct {
    Qt::Key key;
    int to;
  } steps[] = {{Qt::Key_Right, 2}, {Qt::Key_Right, 3}, {Qt::Key_Right, 4}, {Qt::Key_Right, 6},
               {Qt::Key_Right, 7}, {Qt::Key_Right, 7}, {Qt::Key_Left, 6},  {Qt::Key_Left, 4}};
  for (const auto& step : steps) {
    QTest::keyClick(navigator(), step.key, Qt::ControlModifier);
    EXPECT_EQ(navigator()->value(), step.to);
  }
  QTest::keyClick(navigator(), Qt::Key_Right);  // without Ctrl: the next record
  EXPECT_EQ(navigator()->value(), 5);
}

TEST_F(WindowAlarmsTest, TheListHasTheChangesNewestOnTopAndShowsTheirRecord) {
  auto* tabs = t.Find<QTabWidget>("SSTab1");
  const int page = tabs->indexOf(&alarms().Page());
  ASSERT_GE(page, 0);
  const AlarmTableModel& model = alarms().Page().Model();
  // Battery: 2 w, 4 c, 5 ok, 6 w, 7 c; OBC: 3 w, 4 ok; MCU: 2 w, 4 c, 5 ok.
  ASSERT_EQ(model.rowCount(), 10);
  auto row = [&](int r) {
    std::string text;
    for (int c = 0; c < model.columnCount(); ++c) {
      text += model.index(r, c).data().toString().toStdString() + (c < 5 ? ";" : "");
    }
    return text.substr(text.find(';') + 1);  // the time is the test's clock
  };
  EXPECT_EQ(row(0), "7;Battery Volt;4.42;critical;3.3..4.4");
  EXPECT_EQ(row(8), "2;MCU Temp;51;warning;-10..50");
  EXPECT_EQ(row(9), "2;Battery Volt;3.48;warning;3.5..4.25");
  EXPECT_EQ(tabs->tabText(page), "Alarms (10)");  // the load came while Telemetry was in view

  tabs->setCurrentIndex(page);
  EXPECT_EQ(tabs->tabText(page), "Alarms");
  tabs->grab().save("window_alarms_list.png");  // to be looked at
  QTableView* view = alarms().Page().View();
  view->setFocus();
  view->setCurrentIndex(model.index(0, 0));
  QTest::keyClick(view, Qt::Key_Return);
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_EQ(navigator()->value(), 7);
  EXPECT_EQ(FrameBytes(panel().ValueBox(kBattery)->text()), "4.42");

  tabs->setCurrentIndex(page);
  QCoreApplication::processEvents();
  const QModelIndex oldest = model.index(9, 2);
  view->scrollTo(oldest);
  const QPoint at = view->visualRect(oldest).center();
  ASSERT_EQ(view->indexAt(at).row(), 9);
  QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);  // the double click's first press
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(navigator()->value(), 2);
}

TEST_F(WindowAlarmsTest, ANewLoadStartsTheListAndTheMarksAfresh) {
  Show(4);
  ASSERT_TRUE(alarms().Marks().BoxMark(kBattery)->isVisible());
  samples::Telemetry calm = Frame(1);
  t.Load({calm, calm});
  EXPECT_EQ(alarms().Page().Model().rowCount(), 0);
  EXPECT_FALSE(alarms().Marks().BoxMark(kBattery)->isVisible());
  auto* tabs = t.Find<QTabWidget>("SSTab1");
  EXPECT_EQ(tabs->tabText(tabs->indexOf(&alarms().Page())), "Alarms");
}

}  // namespace
}  // namespace zavaz3::testing
