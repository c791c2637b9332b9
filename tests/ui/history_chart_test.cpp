// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/HistoryChart.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <string>

namespace zavaz3 {
namespace {

// The chart frame of the window holds the chart at this size.
constexpr int kWidth = 705;
constexpr int kHeight = 305;

// Never destroyed: a QApplication torn down among the static destructors at exit crashes.
QApplication& App() {
  static int argc = 1;
  static char name[] = "history_chart_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Parameter k swings between 10 + 5k and 90 + 5k from one record to the next.
RecordStore Records(int count) {
  RecordStore store;
  for (int i = 1; i <= count; ++i) {
    TelemetryRecord& record = store.Append();
    for (int k = 0; k < kParameterCount; ++k) record.values[k] = (i % 2 == 0 ? 90 : 10) + 5 * k;
    record.values[4] = 3.5;
    record.timestamp = "2024-03-05 10:00:0" + std::to_string(i % 10) + ".000";
  }
  return store;
}

enum class Kind { Bars, Lines, Two, Three };

bool Draw(HistoryChart& chart, const RecordStore& store, Kind kind) {
  switch (kind) {
    case Kind::Bars:
      return chart.ChartSingleSeries(store, 1, true);
    case Kind::Lines:
      return chart.ChartSingleSeries(store, 1, false);
    case Kind::Two:
      return chart.ChartTwoSeries(store, 2, 3);
    case Kind::Three:
      return chart.ChartThreeSeries(store, 10, 11, 12);
  }
  return false;
}

// The last series is drawn on top, so it is never hidden by another.
QColor LastSeriesColour(Kind kind) {
  switch (kind) {
    case Kind::Bars:
    case Kind::Lines:
      return {70, 130, 180};  // steel blue, as series 1 of a group
    case Kind::Two:
      return {34, 139, 34};
    case Kind::Three:
      return {176, 48, 96};
  }
  return {};
}

QImage Render(HistoryChart& chart) {
  QImage image(chart.size(), QImage::Format_RGB32);
  chart.render(&image);
  return image;
}

bool Near(QRgb pixel, QColor colour) {
  return std::abs(qRed(pixel) - colour.red()) + std::abs(qGreen(pixel) - colour.green()) +
             std::abs(qBlue(pixel) - colour.blue()) <
         30;
}

// Rows of the image column x that show the colour: the first and the last, or -1.
std::pair<int, int> ColourExtent(const QImage& image, int x, QColor colour) {
  int first = -1;
  int last = -1;
  for (int y = 0; y < image.height(); ++y) {
    if (!Near(image.pixel(x, y), colour)) continue;
    if (first < 0) first = y;
    last = y;
  }
  return {first, last};
}

bool ShowsBelowTheLegend(const QImage& image, QColor colour) {
  constexpr int kLegendRow = 24;  // one line of text above the plot
  for (int y = kLegendRow; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (Near(image.pixel(x, y), colour)) return true;
    }
  }
  return false;
}

class HistoryChartTest : public ::testing::Test {
 protected:
  void SetUp() override { chart.resize(kWidth, kHeight); }
  QApplication& app = App();  // before any widget
  HistoryChart chart{'.'};
};

TEST_F(HistoryChartTest, StartsEmptyWithItsNameAndToolTip) {
  EXPECT_EQ(chart.objectName(), "MSChart1");
  EXPECT_EQ(chart.toolTip(), "graphical value");
  EXPECT_FALSE(chart.Model().completed);
  EXPECT_EQ(Render(chart).size(), QSize(kWidth, kHeight));
}

TEST_F(HistoryChartTest, RendersEveryKindAtEverySize) {
  for (int rows : {0, 1, 100, 32767}) {
    const RecordStore store = Records(rows);
    for (Kind kind : {Kind::Bars, Kind::Lines, Kind::Two, Kind::Three}) {
      SCOPED_TRACE(testing::Message() << rows << " rows, kind " << static_cast<int>(kind));
      EXPECT_EQ(Draw(chart, store, kind), rows > 0 || kind == Kind::Two || kind == Kind::Three);
      const QImage image = Render(chart);
      if (rows == 0) continue;
      EXPECT_EQ(chart.Model().rows, rows);
      EXPECT_TRUE(ShowsBelowTheLegend(image, LastSeriesColour(kind)));
    }
  }
}

// A pixel column holds about fifty rows swinging between 10 and 90: it must span the whole swing,
// not the one value a thinned-out drawing would keep.
TEST_F(HistoryChartTest, ManyRowsShowEachColumnsMinimumAndMaximum) {
  const RecordStore store = Records(32767);
  for (Kind kind : {Kind::Lines, Kind::Two, Kind::Three}) {
    Draw(chart, store, kind);
    const auto [top, bottom] = ColourExtent(Render(chart), kWidth / 2, LastSeriesColour(kind));
    EXPECT_GT(bottom - top, kHeight / 3) << static_cast<int>(kind);
  }
}

TEST_F(HistoryChartTest, ToolTipNamesTheRowAndValuesUnderThePointer) {
  const RecordStore store = Records(10);
  ASSERT_TRUE(chart.ChartThreeSeries(store, 4, 8, 9));
  const int y = kHeight / 2;
  QString row4;
  int last_row = 0;
  for (int x = 0; x < kWidth; ++x) {  // rows follow each other from left to right
    const QString tip = chart.ToolTipAt(QPoint(x, y));
    if (tip == "graphical value") continue;
    const int row = tip.section("(row ", 1).section(')', 0, 0).toInt();
    EXPECT_TRUE(row == last_row || row == last_row + 1) << tip.toStdString();
    last_row = row;
    if (row == 4) row4 = tip;
  }
  EXPECT_EQ(last_row, 10);
  EXPECT_EQ(row4, "10:00:04 (row 4)\nBattery Volt: 3.5\nMCU Volt 3V3: 130\nMCU Volt 1V2: 135");
  EXPECT_EQ(chart.ToolTipAt(QPoint(1, 1)), "graphical value");

  // A mouse move over the plot sets the widget's tool tip; the pointer leaving restores it.
  QMouseEvent move(QEvent::MouseMove, QPointF(kWidth / 2, y), QPointF(kWidth / 2, y), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&chart, &move);
  EXPECT_TRUE(chart.toolTip().contains("(row ")) << chart.toolTip().toStdString();
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&chart, &leave);
  EXPECT_EQ(chart.toolTip(), "graphical value");
}

}  // namespace
}  // namespace zavaz3
