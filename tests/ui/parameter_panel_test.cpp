// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ParameterPanel.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include <set>

#include "WindowTestKit.h"
#include "ui/RecordNavigator.h"
#include "ui/WindowHooks.h"
#include "ui/chart/HistoryChart.h"
#include "ui/toolkit/TextCodec.h"

namespace zavaz3::testing {
namespace {

// A selected parameter's value box gets this background, and every other box gets kPlain.
const QColor kHighlight(255, 255, 192);
const QColor kPlain(255, 255, 255);

std::vector<std::string> Legends(const ChartModel& model) {
  std::vector<std::string> legends;
  for (const ChartSeries& s : model.series) legends.push_back(s.legend);
  return legends;
}

// Base is the palette role that fills a line edit's background.
QColor BoxBackground(ParameterPanel& panel, int k) {
  return panel.ValueBox(k)->palette().color(QPalette::Base);
}

void Press(QWidget* w, Qt::MouseButton button) {
  // Only a press followed by a release makes a click, so both are sent. The release carries no
  // buttons still down.
  const QPointF at(6, w->height() / 2.0);  // on the indicator: the label's end may be nearer
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button,
                    Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), button, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

void Key(QWidget* w, QEvent::Type type) {
  // Only a press carries the Shift modifier, so a release leaves Shift up.
  QKeyEvent event(type, Qt::Key_Shift,
                  type == QEvent::KeyPress ? Qt::ShiftModifier : Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

class PanelTest : public ::testing::Test {
 protected:
  // Three records whose fields show the status words and their neighbours.
  void LoadThree() {
    // Record a gives 2001 in box 10, which shows "OFF", and 2000 in box 11, which shows the
    // number. These are the neighbours the comment above means.
    samples::Telemetry a = Frame(100);
    a.obc_id = 0;
    a.burnwire = 0;
    a.rates = {2001, 2000, -2001};
    samples::Telemetry b = Frame(200);
    b.obc_id = 128;
    b.burnwire = 1;
    b.battery_volt = 3.80;
    samples::Telemetry c = Frame(300);
    c.obc_id = 7;  // neither has a word: the boxes show the numbers
    c.burnwire = 9;
    t.Load({a, b, c});
  }
  // Decodes the box text to bytes through the panel's text codec, so expected strings are compared
  // as bytes.
  std::string Box(int k) { return FrameBytes(panel().ValueBox(k)->text()); }
  std::string SourceLabel() { return FrameBytes(panel().SourceLabel()->text()); }
  ParameterPanel& panel() { return t.window.Panel(); }
  std::string Counter() { return t.window.Hooks().CounterText(); }

  WindowUnderTest t;
};

TEST_F(PanelTest, AfterALoadMissionCounterIsChartedAndHighlighted) {
  LoadThree();
  // A load selects and charts Mission Counter (index 1) and highlights its box. It checks no
  // selector.
  EXPECT_EQ(t.state.selected_parameter, 1);
  for (int k = 0; k < kParameterCount; ++k) {
    SCOPED_TRACE(k);
    EXPECT_FALSE(panel().Selector(k)->isChecked());
    EXPECT_EQ(BoxBackground(panel(), k), k == 1 ? kHighlight : kPlain);
  }
  EXPECT_EQ(panel().ChartFrame()->title(), "Mission Counter");
  EXPECT_EQ(Counter(), "#1 / 3");
  // The navigator's maximum equals the record count.
  EXPECT_EQ(t.window.Navigator().Maximum(), 3);
  const ChartModel& chart = panel().Chart()->Model();
  EXPECT_EQ(chart.rows, 3);
  EXPECT_EQ(Legends(chart), std::vector<std::string>{"Mission Counter"});
  EXPECT_EQ(chart.RowLabel(1), "00:01:00");

  EXPECT_EQ(Box(0), "NOMINAL");
  EXPECT_EQ(Box(1), "100");
  EXPECT_EQ(Box(4), "3.52");
  EXPECT_EQ(Box(10), "OFF");
  EXPECT_EQ(Box(11), "2000");
  EXPECT_EQ(Box(12), "-2001");
  EXPECT_EQ(Box(13), "DISABLED");
  EXPECT_EQ(SourceLabel(), "VI0VEZ (ZAVAZ3)");
  EXPECT_EQ(panel().TimestampLabel()->text(), "RX Timestamp: 2024-03-10 00:00:00");
  EXPECT_TRUE(t.Find("ProgressBar1")->isHidden());
}

TEST_F(PanelTest, NavigatorShowsTheRecordAndNamesItInTheCounter) {
  LoadThree();
  auto* bar = t.Find<QScrollBar>("HScroll1");
  bar->setValue(2);  // as the user moves it
  EXPECT_EQ(Counter(), "#2 / 3");
  EXPECT_EQ(Box(0), "REDUNDANT");
  EXPECT_EQ(Box(13), "ENABLED");
  EXPECT_EQ(Box(4), "3.8");
  bar->setValue(3);
  EXPECT_EQ(Counter(), "#3 / 3");
  EXPECT_EQ(Box(1), "300");
  // The boxes are rewritten for each record shown. A value with no word shows as its number rather
  // than keeping the last word.
  EXPECT_EQ(Box(0), "7");  // never the word of the record shown before
  EXPECT_EQ(Box(13), "9");
  EXPECT_EQ(panel().TimestampLabel()->text(), "RX Timestamp: 2024-03-10 00:02:00");

  // A completed chart leaves the record that the counter names in the boxes.
  Press(panel().Selector(7), Qt::LeftButton);
  EXPECT_EQ(Counter(), "#3 / 3");
  EXPECT_EQ(Box(1), "300");
}

TEST_F(PanelTest, CaptionAndHighlightFollowTheClickedSelector) {
  LoadThree();
  struct Case {
    int k;
    const char* caption;
  };
  for (const Case c : {Case{7, "Processor Curr (mA)"}, Case{0, "OBC ID"},
                       Case{4, "Battery Volt (V)"}, Case{12, "Angular Rate Z (\u00B0/s)"}}) {
    SCOPED_TRACE(c.k);
    Press(panel().Selector(c.k), Qt::LeftButton);
    EXPECT_EQ(panel().ChartFrame()->title(), QString::fromUtf8(c.caption));
    EXPECT_EQ(t.state.selected_parameter, c.k);
    EXPECT_TRUE(panel().Selector(c.k)->isChecked());
    for (int i = 0; i < kParameterCount; ++i) {
      EXPECT_EQ(panel().Selector(i)->isChecked(), i == c.k) << i;
      EXPECT_EQ(BoxBackground(panel(), i), i == c.k ? kHighlight : kPlain) << i;
    }
  }
  // A click on the selector that is already checked keeps it checked.
  Press(panel().Selector(4), Qt::LeftButton);
  EXPECT_TRUE(panel().Selector(4)->isChecked());
}

TEST_F(PanelTest, OnlyObcIdLeavesTheNavigatorMaximumAlone) {
  LoadThree();
  // The maximum is set by hand to tell whether a click resets it.
  t.window.Hooks().NavigatorSetMax(50);
  Press(panel().Selector(0), Qt::LeftButton);
  // Charting OBC ID keeps the hand-set 50. Any other parameter sets the maximum back to the record
  // count, 3.
  EXPECT_EQ(Counter(), "#1 / 50");
  Press(panel().Selector(2), Qt::LeftButton);
  EXPECT_EQ(Counter(), "#1 / 3");
}

TEST_F(PanelTest, BeforeAnyLoadAClickSetsTheMaximumToZeroAndDrawsNothing) {
  // Before any load the box still has the application's base colour, not kPlain.
  EXPECT_EQ(BoxBackground(panel(), 4), QApplication::palette().color(QPalette::Base));
  Press(panel().Selector(4), Qt::LeftButton);
  EXPECT_EQ(panel().ChartFrame()->title(), "Battery Volt (V)");
  EXPECT_EQ(Counter(), "") << "no record to count";
  EXPECT_EQ(t.window.Navigator().Maximum(), 0);
  // The scroll bar keeps its minimum of 1 although the navigator's maximum is 0.
  EXPECT_EQ(t.Find<QScrollBar>("HScroll1")->minimum(), 1);
  EXPECT_EQ(panel().Chart()->Model().rows, 0);
  EXPECT_EQ(Box(4), "");
  EXPECT_EQ(SourceLabel(), "");
}

TEST_F(PanelTest, BeforeAnyLoadNoRecordIsShown) {
  // A group chart without records completes; it must not show the empty first slot.
  t.keys.shift = true;
  Press(panel().Selector(4), Qt::LeftButton);
  // A group of three series is drawn even with no records.
  EXPECT_EQ(Legends(panel().Chart()->Model()).size(), 3U);
  // The navigator moved by the user before any load names no record either.
  t.Find<QScrollBar>("HScroll1")->setValue(5);
  for (int k = 0; k < kParameterCount; ++k) EXPECT_EQ(Box(k), "") << k;
  EXPECT_EQ(SourceLabel(), "");
  EXPECT_EQ(panel().TimestampLabel()->text(), "");
  EXPECT_FALSE(panel().Shown());
}

// A Shift click on MCU Volt 3V3 draws its whole group in table order, coloured by position in the
// group. The caption still names only the clicked parameter.
TEST_F(PanelTest, GroupClicksDrawTheWholeGroupInTableOrder) {
  LoadThree();
  t.keys.shift = true;
  Press(panel().Selector(8), Qt::LeftButton);  // MCU Volt 3V3
  const ChartModel& chart = panel().Chart()->Model();
  EXPECT_EQ(Legends(chart),
            (std::vector<std::string>{"Battery Volt", "MCU Volt 3V3", "MCU Volt 1V2"}));
  EXPECT_EQ(chart.series[0].fill, kSeriesColour1);
  EXPECT_EQ(chart.series[2].fill, kSeriesColour3);
  EXPECT_EQ(panel().ChartFrame()->title(), "MCU Volt 3V3 (V)");

  // Shift with the right button held charts the temperature group from selector 6.
  t.keys.right = true;
  Press(panel().Selector(6), Qt::LeftButton);
  EXPECT_EQ(Legends(chart), (std::vector<std::string>{"MCU Temp", "PA Temp"}));

  // Both keys are asked at every click, Shift first.
  t.keys.asked.clear();
  Press(panel().Selector(6), Qt::LeftButton);
  // By this third click neither key counts as pressed, so selector 6 is charted alone.
  EXPECT_EQ(t.keys.asked, (std::vector<AsyncKey>{AsyncKey::Shift, AsyncKey::RightButton}));
  EXPECT_EQ(Legends(chart), std::vector<std::string>{"PA Temp"});
}

TEST_F(PanelTest, AGroupClickOnAParameterWithoutGroupKeepsTheChart) {
  LoadThree();
  t.keys.shift = true;
  Press(panel().Selector(5), Qt::LeftButton);
  const ChartModel before = panel().Chart()->Model();
  t.window.Navigator().Bar()->setValue(2);
  // Each click sets Shift again, because one click uses up the fake keys. A parameter without a
  // group moves the highlight and leaves the group chart from selector 5 as it was.
  for (int k : {1, 7, 0, 13}) {
    SCOPED_TRACE(k);
    t.keys.shift = true;
    Press(panel().Selector(k), Qt::LeftButton);
    EXPECT_EQ(panel().Chart()->Model(), before);
    EXPECT_EQ(BoxBackground(panel(), k), kHighlight);
    // The navigator was set to record 2, so box 1 shows 200 whatever the chart does.
    EXPECT_EQ(Box(1), "200");  // the navigator's record, chart or none
  }
}

TEST_F(PanelTest, BarToggleRedrawsTheSelectedParameterAsLinesOrBars) {
  LoadThree();
  t.keys.shift = true;
  Press(panel().Selector(10), Qt::LeftButton);
  ASSERT_EQ(panel().Chart()->Model().series.size(), 3u);
  t.window.Navigator().Bar()->setValue(3);

  Press(panel().BarToggle(), Qt::LeftButton);
  const ChartModel& chart = panel().Chart()->Model();
  EXPECT_FALSE(panel().BarToggle()->isChecked());
  EXPECT_EQ(Legends(chart), std::vector<std::string>{"Angular Rate X"});
  EXPECT_EQ(chart.type, ChartType::Lines);
  EXPECT_EQ(chart.pen_width, 30);
  EXPECT_EQ(Box(1), "300");  // the navigator's record after the completed chart

  Press(panel().BarToggle(), Qt::LeftButton);
  EXPECT_EQ(chart.type, ChartType::Bars);
  EXPECT_EQ(chart.pen_width, 1);
}

TEST_F(PanelTest, BarToggleWithoutRecordsOnlyTurnsTheToggle) {
  const ChartModel before = panel().Chart()->Model();
  Press(panel().BarToggle(), Qt::LeftButton);
  EXPECT_FALSE(panel().BarToggle()->isChecked());
  // With no records nothing is redrawn; only the check state flips.
  EXPECT_EQ(panel().Chart()->Model(), before);
}

TEST_F(PanelTest, LiveRefreshChartsTheSelectedParameterAgainAndKeepsTheNavigatorsRecord) {
  LoadThree();
  Press(panel().Selector(4), Qt::LeftButton);
  t.window.Navigator().Bar()->setValue(2);
  TelemetryRecord live;
  live.values[4] = 4.2;
  // The appended record is the fourth, with battery volt 4.2.
  t.state.records.Append(live);  // a live frame arrived
  t.window.Hooks().PanelRefreshLive();
  EXPECT_EQ(panel().Chart()->Model().rows, 4);
  // The refresh charts four rows but keeps record 2 in the navigator and the boxes.
  EXPECT_EQ(Counter(), "#2 / 4");
  EXPECT_EQ(Box(4), "3.8");
}

// The real key state: Shift counts when pressed since the last click and still down; a
// right-click on a selector is a click with the right button freshly pressed.
TEST(PanelKeys, ShiftPressedSinceTheLastClickAndRightClicksMakeGroupClicks) {
  // Uses the real key state instead of the fake keys, so Shift is sent as key events.
  WindowUnderTest t(/*real_keys=*/true);
  t.Load({Frame(1), Frame(2)});
  ParameterPanel& panel = t.window.Panel();
  const ChartModel& chart = panel.Chart()->Model();

  Key(panel.Selector(2), QEvent::KeyPress);
  Press(panel.Selector(2), Qt::LeftButton);
  // Shift pressed since the last click, and still down, makes this a group click on Total Resets.
  EXPECT_EQ(Legends(chart), (std::vector<std::string>{"Total Resets", "Swap Resets"}));

  Press(panel.Selector(3), Qt::LeftButton);  // Shift still held, but not pressed again
  EXPECT_EQ(Legends(chart), std::vector<std::string>{"Swap Resets"});
  Key(panel.Selector(3), QEvent::KeyRelease);

  Key(panel.Selector(3), QEvent::KeyPress);
  Key(panel.Selector(3), QEvent::KeyRelease);
  Press(panel.Selector(3), Qt::LeftButton);  // pressed, but no longer down
  EXPECT_EQ(Legends(chart), std::vector<std::string>{"Swap Resets"});

  // A right-click alone counts as a group click and still checks the selector.
  Press(panel.Selector(11), Qt::RightButton);
  EXPECT_TRUE(panel.Selector(11)->isChecked());
  EXPECT_EQ(panel.ChartFrame()->title(), QString::fromUtf8("Angular Rate Y (\u00B0/s)"));
  EXPECT_EQ(Legends(chart),
            (std::vector<std::string>{"Angular Rate X", "Angular Rate Y", "Angular Rate Z"}));
}

TEST_F(PanelTest, TheNavigatorTakesTheKeyboard) {
  std::vector<samples::Telemetry> frames;
  for (std::uint32_t n = 1; n <= 30; ++n) frames.push_back(Frame(n));
  t.Load(frames);
  QWidget* bar = t.Find("HScroll1");
  EXPECT_EQ(bar->focusPolicy(), Qt::StrongFocus);
  // The window must be active for the bar to take focus and keys.
  QApplication::setActiveWindow(&t.window);
  const QImage unfocused = bar->grab().toImage();
  bar->setFocus(Qt::MouseFocusReason);
  EXPECT_NE(bar->grab().toImage(), unfocused) << "the navigator shows that it has the keys";
  // One step per arrow and ten per page: #2 to #12 by PageDown, #30 back to #20 by PageUp. Right
  // at #30 and Left at #1 stay where they are.
  const std::pair<Qt::Key, const char*> steps[] = {
      {Qt::Key_Right, "#2 / 30"}, {Qt::Key_PageDown, "#12 / 30"}, {Qt::Key_Left, "#11 / 30"},
      {Qt::Key_End, "#30 / 30"},  {Qt::Key_Right, "#30 / 30"},    {Qt::Key_PageUp, "#20 / 30"},
      {Qt::Key_Home, "#1 / 30"},  {Qt::Key_Left, "#1 / 30"},
  };
  for (const auto& [key, counter] : steps) {
    QTest::keyClick(bar, key);
    EXPECT_EQ(Counter(), counter) << QKeySequence(key).toString().toStdString();
  }
  QTest::keyClick(bar, Qt::Key_End);
  EXPECT_EQ(Box(1), "30");  // the record named is the one shown
}

TEST_F(PanelTest, SelectorsAreReachedWithTheArrowsAndChartedWithSpace) {
  LoadThree();
  ParameterPanel& p = panel();
  QApplication::setActiveWindow(&t.window);
  p.Selector(4)->setFocus();
  // Three selectors a row: Left and Right step along, Up and Down a row; the edges hold.
  const std::pair<Qt::Key, int> moves[] = {{Qt::Key_Right, 5}, {Qt::Key_Down, 8}, {Qt::Key_Left, 7},
                                           {Qt::Key_Up, 4},    {Qt::Key_Up, 1},   {Qt::Key_Up, 1}};
  for (const auto& [key, k] : moves) {
    QTest::keyClick(QApplication::focusWidget(), key);
    EXPECT_EQ(QApplication::focusWidget(), p.Selector(k)) << k;
  }
  EXPECT_EQ(t.state.selected_parameter, 1) << "moving the focus charts nothing";

  p.Selector(8)->setFocus();
  QTest::keyClick(p.Selector(8), Qt::Key_Space);
  EXPECT_EQ(t.state.selected_parameter, 8);
  EXPECT_TRUE(p.Selector(8)->isChecked());
  EXPECT_EQ(Legends(p.Chart()->Model()), std::vector<std::string>{"MCU Volt 3V3"});
  // Shift with Space makes a group click each time, however often it is repeated.
  QTest::keyClick(p.Selector(8), Qt::Key_Space, Qt::ShiftModifier);
  EXPECT_EQ(Legends(p.Chart()->Model()),
            (std::vector<std::string>{"Battery Volt", "MCU Volt 3V3", "MCU Volt 1V2"}));
  QTest::keyClick(p.Selector(8), Qt::Key_Space, Qt::ShiftModifier);  // each time, held or not
  EXPECT_EQ(Legends(p.Chart()->Model()).size(), 3U);
  QTest::keyClick(p.Selector(8), Qt::Key_Space);
  EXPECT_TRUE(p.Selector(8)->isChecked()) << "Space on the checked selector keeps it checked";
  EXPECT_EQ(Legends(p.Chart()->Model()), std::vector<std::string>{"MCU Volt 3V3"});
}

TEST_F(PanelTest, TabReachesEverySelectorTheNavigatorAndTheChart) {
  QApplication::setActiveWindow(&t.window);
  panel().Selector(0)->setFocus();
  std::set<QWidget*> reached;
  // 100 Tab presses is the bound within which focus must cycle through every selector, the
  // navigator and the chart.
  for (int i = 0; i < 100; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    reached.insert(QApplication::focusWidget());
  }
  for (int k = 0; k < kParameterCount; ++k) EXPECT_TRUE(reached.count(panel().Selector(k))) << k;
  EXPECT_TRUE(reached.count(t.Find("HScroll1")));
  EXPECT_TRUE(reached.count(t.Find("MSChart1")));
}

}  // namespace
}  // namespace zavaz3::testing
