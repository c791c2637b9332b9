// SPDX-License-Identifier: GPL-3.0-or-later
// At start the window fits the screen's available area: the client whole where there is room,
// otherwise with scroll bars that reach all of it. tests/CMakeLists.txt runs it on a 1366×768
// screen at the scales 1, 1.25, 1.5 and 2, and on the offscreen platform's own screen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include "WindowTestKit.h"
#include "ui/chart/HistoryChart.h"
#include "ui/toolkit/Twips.h"

namespace zavaz3::testing {
namespace {

void ScrollTo(QScrollArea& room, bool end) {
  for (QScrollBar* bar : {room.horizontalScrollBar(), room.verticalScrollBar()}) {
    bar->setValue(end ? bar->maximum() : bar->minimum());
  }
  QCoreApplication::processEvents();
}

bool InView(QScrollArea& room, QWidget& client, QPoint point) {
  return room.viewport()->rect().contains(client.mapTo(room.viewport(), point));
}

TEST(WindowFit, FitsTheAvailableAreaAndShowsOrScrollsToTheWholeClient) {
  WindowUnderTest t;
  t.window.ShowCentred();
  QCoreApplication::processEvents();
  const QRect available = t.window.screen()->availableGeometry();
  auto* room = t.Find<QScrollArea>("ClientRoom");
  QWidget* client = t.Find("FormClient");
  ASSERT_TRUE(room && client);

  EXPECT_TRUE(available.contains(t.window.frameGeometry()))
      << "window " << t.window.frameGeometry().width() << "x" << t.window.frameGeometry().height()
      << ", available " << available.width() << "x" << available.height();
  EXPECT_EQ(client->size(), kFormClientSize) << "the layout stays as it is";

  const QSize whole = kFormClientSize + QSize(0, t.window.menuBar()->height());
  const bool room_for_all =
      whole.width() <= available.width() && whole.height() <= available.height();
  if (available.size() == QSize(1366, 768)) {
    EXPECT_EQ(room_for_all, t.window.devicePixelRatio() == 1.0) << "as it always fitted at scale 1";
  }
  const bool bars =
      room->horizontalScrollBar()->isVisible() || room->verticalScrollBar()->isVisible();
  EXPECT_EQ(bars, !room_for_all);
  if (room_for_all) {
    EXPECT_EQ(t.window.size(), whole);
  }

  // Every corner of the client comes into view.
  const QPoint last(client->width() - 1, client->height() - 1);
  ScrollTo(*room, false);
  EXPECT_TRUE(InView(*room, *client, QPoint(0, 0)));
  ScrollTo(*room, true);
  EXPECT_TRUE(InView(*room, *client, last));
  EXPECT_TRUE(InView(*room, *client, QPoint(last.x(), 0)) ||
              room->verticalScrollBar()->isVisible());
}

// Nothing else is cut, whatever the fonts and the scale: the menu bar shows every menu whole, the
// status row's lines are as tall as their text, and the chart's labels lie within the chart.
TEST(WindowFit, MenusStatusRowAndChartLabelsAreWhole) {
  WindowUnderTest t;
  t.window.ShowCentred();
  t.Load({Frame(1), Frame(20000), Frame(16777215)});
  QCoreApplication::processEvents();

  QMenuBar* bar = t.window.menuBar();
  for (QAction* menu : bar->actions()) {
    const QRect place = bar->actionGeometry(menu);
    const int text = bar->fontMetrics().horizontalAdvance(QString(menu->text()).remove('&'));
    EXPECT_TRUE(bar->rect().contains(place)) << menu->text().toStdString();
    EXPECT_GE(place.width(), text) << menu->text().toStdString();
  }

  for (const char* name : {"Text4", "Text2"}) {
    auto* line = t.Find<QLineEdit>(name);
    EXPECT_GE(line->contentsRect().height(), line->fontMetrics().height()) << name;
    EXPECT_TRUE(t.Find("FormClient")->rect().contains(line->geometry())) << name;
  }

  auto* chart = t.Find<HistoryChart>("MSChart1");
  const ChartLayout layout = chart->Layout();
  const QFontMetrics fm = chart->fontMetrics();
  ASSERT_FALSE(layout.RowLabels().empty());
  for (const RowLabel& label : layout.RowLabels()) {
    EXPECT_TRUE(QRectF(chart->rect()).contains(label.rect)) << label.text.toStdString();
  }
  for (const ValueTick& tick : layout.ValueTicks()) {
    EXPECT_LE(fm.horizontalAdvance(tick.text), layout.Plot().left() - ChartLayout::kTickLength - 2)
        << tick.text.toStdString();
    EXPECT_GE(tick.y - fm.height() / 2, 0) << tick.text.toStdString();
    EXPECT_LE(tick.y + fm.height() / 2, chart->height()) << tick.text.toStdString();
  }
}

// The snapshot is the whole client, whatever part of it the window shows. A folder that cannot
// be written keeps the status line the same from one snapshot to the next.
TEST(WindowFit, SnapshotTakesTheWholeClientWhereverItIsScrolled) {
  WindowUnderTest t;
  t.state.image_path = t.folder.File("missing") + "/";
  t.window.ShowCentred();
  QCoreApplication::processEvents();
  auto* room = t.Find<QScrollArea>("ClientRoom");
  auto* canvas = t.Find<SnapshotCanvas>("Picture2");
  auto* button = t.Find<QAbstractButton>("Command1");
  ASSERT_TRUE(room && canvas && button);

  button->click();
  ScrollTo(*room, false);
  button->click();
  const QImage at_start = canvas->Image();
  ScrollTo(*room, true);
  button->click();
  EXPECT_EQ(canvas->Image().size(), kFormClientSize);
  EXPECT_TRUE(canvas->Image() == at_start);
}

}  // namespace
}  // namespace zavaz3::testing
