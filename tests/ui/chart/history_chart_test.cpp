// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart/HistoryChart.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <string>

#include "core/RecordTime.h"
#include "ui/chart/ChartHitTest.h"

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
    TelemetryRecord record;
    for (int k = 0; k < kParameterCount; ++k) record.values[k] = (i % 2 == 0 ? 90 : 10) + 5 * k;
    record.values[4] = 3.5;
    record.timestamp = "2024-03-05 10:00:0" + std::to_string(i % 10) + ".000";
    store.Append(record);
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

// The separator is the one handed in, never the system's: in the value axis and the tool tip.
TEST_F(HistoryChartTest, NumbersTakeTheDecimalSeparatorHandedIn) {
  const RecordStore store = Records(10);  // Battery Volt is 3.5 throughout
  for (char separator : {'.', ','}) {
    SCOPED_TRACE(separator);
    HistoryChart local(separator);
    local.resize(kWidth, kHeight);
    ASSERT_TRUE(local.ChartSingleSeries(store, 4, false));
    const std::vector<ValueTick> ticks = local.Layout().ValueTicks();
    ASSERT_GE(ticks.size(), 2u);
    for (const ValueTick& tick : ticks) {
      EXPECT_TRUE(tick.text.contains(QChar(separator))) << tick.text.toStdString();
      EXPECT_FALSE(tick.text.contains(QChar(separator == '.' ? ',' : '.')));
    }
    const QString tip = local.ToolTipAt(local.Layout().Plot().center());
    EXPECT_TRUE(tip.endsWith(QString("Battery Volt: 3") + separator + '5')) << tip.toStdString();
  }
}

// Zooming, panning and resetting as the user does it: events sent to the widget.
class ChartZoomTest : public HistoryChartTest {
 protected:
  QRect Plot() const { return chart.Layout().Plot(); }
  int RowAt(int x) const {
    return RowUnder(chart.Layout(), QPoint(x, Plot().center().y())).value();
  }

  void Wheel(int x, int notches) {
    const QPointF pos(x, Plot().center().y());
    QWheelEvent wheel(pos, chart.mapToGlobal(pos), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&chart, &wheel);
  }
  void Mouse(QEvent::Type type, int x, Qt::MouseButtons buttons) {
    const QPointF pos(x, Plot().center().y());
    QMouseEvent event(type, pos, chart.mapToGlobal(pos),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(&chart, &event);
  }
  void Drag(int from, int to) {
    Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    Mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    Mouse(QEvent::MouseMove, to, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
  }
  void DoubleClick(int x) {
    Mouse(QEvent::MouseButtonPress, x, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, x, Qt::NoButton);
    Mouse(QEvent::MouseButtonDblClick, x, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, x, Qt::NoButton);
  }
};

// In to the fewest rows and out to all of them, at the plot's edges and between: zooming in
// never moves the row under the pointer, zooming out moves it only where the view meets an end
// of the data.
TEST_F(ChartZoomTest, WheelKeepsTheRowUnderThePointer) {
  for (int rows : {12, 32767}) {
    const RecordStore store = Records(rows);
    for (double across : {0.0, 0.37, 0.5, 0.999}) {
      SCOPED_TRACE(testing::Message() << rows << " rows, pointer at " << across);
      chart.ChartSingleSeries(store, 1, true);
      chart.ZoomReset();
      const int x = Plot().left() + static_cast<int>(across * (Plot().width() - 1));
      const int row = RowAt(x);
      for (int notch = 0; chart.Zoom().Count() > ChartZoom::kMinRows; ++notch) {
        ASSERT_LT(notch, 60);
        const int count = chart.Zoom().Count();
        Wheel(x, 1);
        ASSERT_LT(chart.Zoom().Count(), count);
        ASSERT_EQ(RowAt(x), row);
      }
      EXPECT_EQ(chart.Zoom().Count(), ChartZoom::kMinRows);
      Wheel(x, 1);
      EXPECT_EQ(chart.Zoom().Count(), ChartZoom::kMinRows);
      for (int notch = 0; chart.Zoom().Zoomed(); ++notch) {
        ASSERT_LT(notch, 60);
        Wheel(x, -1);
        const ChartZoom& zoom = chart.Zoom();
        ASSERT_GE(zoom.First(), 0);
        ASSERT_LE(zoom.First() + zoom.Count(), rows);
        const bool at_an_end = zoom.First() == 0 || zoom.First() + zoom.Count() == rows;
        if (!at_an_end) {
          ASSERT_EQ(RowAt(x), row);
        }
      }
    }
  }
}

// The grabbed row follows the pointer (to a row, as the view moves by whole rows); the view
// stops at the ends of the data; without a zoom there is nothing to pan.
TEST_F(ChartZoomTest, LeftDragPansTheRowsWithinTheData) {
  const RecordStore store = Records(1000);
  chart.ChartSingleSeries(store, 1, false);
  const int from = Plot().center().x();
  Drag(from, from - 200);
  EXPECT_EQ(chart.Zoom().First(), 0);

  Wheel(from, 8);
  const int first = chart.Zoom().First();
  const int grabbed = RowAt(from);
  Drag(from, from - 200);
  EXPECT_GT(chart.Zoom().First(), first);
  EXPECT_NEAR(RowAt(from - 200), grabbed, 1);
  Drag(from - 200, from);
  EXPECT_EQ(chart.Zoom().First(), first);

  for (int i = 0; i < 10; ++i) Drag(Plot().left() + 1, Plot().right());
  EXPECT_EQ(chart.Zoom().First(), 0);
  for (int i = 0; i < 10; ++i) Drag(Plot().right(), Plot().left() + 1);
  EXPECT_EQ(chart.Zoom().First() + chart.Zoom().Count(), 1000);

  Mouse(QEvent::MouseMove, from, Qt::NoButton);  // no button: the view stays
  EXPECT_EQ(chart.Zoom().First() + chart.Zoom().Count(), 1000);
}

TEST_F(ChartZoomTest, DoubleClickShowsAllRowsAgain) {
  const RecordStore store = Records(500);
  chart.ChartThreeSeries(store, 10, 11, 12);
  const int x = Plot().left() + Plot().width() / 3;
  const QString all_rows = chart.ToolTipAt(QPoint(x, Plot().center().y()));
  Wheel(x, 10);
  Drag(x, x + 50);
  ASSERT_TRUE(chart.Zoom().Zoomed());
  DoubleClick(x);
  EXPECT_FALSE(chart.Zoom().Zoomed());
  EXPECT_EQ(chart.Zoom().Count(), 500);
  EXPECT_EQ(chart.ToolTipAt(QPoint(x, Plot().center().y())), all_rows);
}

// The keys do what the wheel and a drag do, around the middle of the plot.
TEST_F(ChartZoomTest, KeysZoomAndMoveTheRows) {
  const RecordStore store = Records(1000);
  chart.ChartSingleSeries(store, 1, true);
  EXPECT_EQ(chart.focusPolicy(), Qt::StrongFocus);
  const int middle = RowAt(Plot().left() + Plot().width() / 2);
  QTest::keyClick(&chart, Qt::Key_Plus);
  EXPECT_EQ(chart.Zoom().Count(), 800);
  EXPECT_NEAR(RowAt(Plot().left() + Plot().width() / 2), middle, 1);
  for (int i = 0; i < 5; ++i) QTest::keyClick(&chart, Qt::Key_Plus);
  const int count = chart.Zoom().Count();
  const int first = chart.Zoom().First();
  QTest::keyClick(&chart, Qt::Key_Right);
  EXPECT_EQ(chart.Zoom().First(), first + count / 10);
  QTest::keyClick(&chart, Qt::Key_Left);
  QTest::keyClick(&chart, Qt::Key_Left);
  EXPECT_EQ(chart.Zoom().First(), first - count / 10);
  QTest::keyClick(&chart, Qt::Key_End);
  EXPECT_EQ(chart.Zoom().First() + chart.Zoom().Count(), 1000);
  QTest::keyClick(&chart, Qt::Key_Home);
  EXPECT_EQ(chart.Zoom().First(), 0);
  QTest::keyClick(&chart, Qt::Key_Minus);
  EXPECT_GT(chart.Zoom().Count(), count);
  QTest::keyClick(&chart, Qt::Key_0);
  EXPECT_FALSE(chart.Zoom().Zoomed());
}

// Rows swing between 15 (odd row numbers, short bars) and 95: wherever a bar is drawn in a
// zoomed view, the tool tip names the row of that bar.
TEST_F(ChartZoomTest, ToolTipNamesTheRowDrawnUnderThePointer) {
  const RecordStore store = Records(1000);
  chart.ChartSingleSeries(store, 1, true);
  for (int notches : {4, 14, 40}) {
    SCOPED_TRACE(notches);
    chart.ZoomReset();
    Wheel(Plot().left() + Plot().width() / 5, notches);
    // The plot alone: the legend's swatch above it has the bars' colour too.
    const QImage image = Render(chart).copy(Plot());
    int bars = 0;
    for (int x = Plot().left(); x <= Plot().right(); ++x) {
      const auto [top, bottom] =
          ColourExtent(image, x - Plot().left(), LastSeriesColour(Kind::Bars));
      if (top < 0) continue;
      ++bars;
      const QString tip = chart.ToolTipAt(QPoint(x, Plot().center().y()));
      const bool tall = top < Plot().height() / 2;
      ASSERT_EQ(tip.endsWith("Mission Counter: 95"), tall) << x << ": " << tip.toStdString();
      ASSERT_EQ(tip.endsWith("Mission Counter: 15"), !tall) << x << ": " << tip.toStdString();
      const int row = tip.section("(row ", 1).section(')', 0, 0).toInt() - 1;
      ASSERT_GE(row, chart.Zoom().First());
      ASSERT_LT(row, chart.Zoom().First() + chart.Zoom().Count());
    }
    EXPECT_GT(bars, Plot().width() / 4);
  }
}

// At every zoom, from automatic placement (100 rows or fewer) and from a fixed spacing: labels
// never overlap, fit the chart and at least two show.
TEST_F(ChartZoomTest, RowLabelsNeverOverlap) {
  for (int rows : {60, 101, 5000, 32767}) {
    const RecordStore store = Records(rows);
    chart.ChartSingleSeries(store, 1, true);
    chart.ZoomReset();
    for (int notch = 0; notch == 0 || chart.Zoom().Count() > ChartZoom::kMinRows; ++notch) {
      SCOPED_TRACE(testing::Message() << rows << " rows, " << chart.Zoom().Count() << " in view");
      const ChartLayout layout = chart.Layout();
      const std::vector<RowLabel> labels = layout.RowLabels();
      ASSERT_GE(labels.size(), 2u);
      for (std::size_t i = 0; i < labels.size(); ++i) {
        ASSERT_LE(labels[i].rect.bottom(), kHeight);
        ASSERT_GE(labels[i].rect.top(), layout.Plot().bottom());
        if (i > 0) {
          ASSERT_FALSE(labels[i].rect.intersects(labels[i - 1].rect)) << i;
        }
      }
      Wheel(Plot().left() + Plot().width() / 3, 1);
    }
  }
}

enum class Next { MoreRows, FewerRows, OtherBarsOrLines, OtherParameter, Group, ZoomReset };

// A chart of other series or of fewer rows (another file) shows all rows; a live record (the
// same chart with one row more) or the bar toggle keeps the zoom.
TEST_F(ChartZoomTest, ZoomResetsForAnotherChartAndStaysForTheSameOneGrown) {
  const struct {
    Next next;
    bool keeps_zoom;
  } kCases[] = {{Next::MoreRows, true},   {Next::OtherBarsOrLines, true},
                {Next::FewerRows, false}, {Next::OtherParameter, false},
                {Next::Group, false},     {Next::ZoomReset, false}};
  const RecordStore store = Records(300);
  const RecordStore more = Records(301);
  const RecordStore fewer = Records(299);
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.next));
    chart.ChartSingleSeries(store, 1, true);
    chart.ZoomReset();
    Wheel(Plot().center().x(), 6);
    const ChartZoom zoomed = chart.Zoom();
    ASSERT_TRUE(zoomed.Zoomed());
    switch (c.next) {
      case Next::MoreRows:
        chart.ChartSingleSeries(more, 1, true);
        break;
      case Next::FewerRows:
        chart.ChartSingleSeries(fewer, 1, true);
        break;
      case Next::OtherBarsOrLines:
        chart.ChartSingleSeries(store, 1, false);
        break;
      case Next::OtherParameter:
        chart.ChartSingleSeries(store, 2, true);
        break;
      case Next::Group:
        chart.ChartTwoSeries(store, 2, 3);
        break;
      case Next::ZoomReset:
        chart.ZoomReset();
        break;
    }
    EXPECT_EQ(chart.Zoom().Rows(), chart.Model().rows);
    if (c.keeps_zoom) {
      EXPECT_EQ(chart.Zoom().First(), zoomed.First());
      EXPECT_EQ(chart.Zoom().Count(), zoomed.Count());
    } else {
      EXPECT_FALSE(chart.Zoom().Zoomed());
    }
  }
  // Without a zoom, a grown chart shows all its rows, as before.
  chart.ChartSingleSeries(store, 1, true);
  chart.ChartSingleSeries(more, 1, true);
  EXPECT_EQ(chart.Zoom().Count(), 301);
  // A zoom on the newest records follows the records that arrive.
  chart.ChartSingleSeries(store, 1, true);
  Wheel(Plot().right(), 6);
  ASSERT_EQ(chart.Zoom().First() + chart.Zoom().Count(), 300);
  const int count = chart.Zoom().Count();
  chart.ChartSingleSeries(more, 1, true);
  EXPECT_EQ(chart.Zoom().Count(), count);
  EXPECT_EQ(chart.Zoom().First() + chart.Zoom().Count(), 301);
}

}  // namespace
}  // namespace zavaz3

namespace zavaz3 {
namespace {

// 10,000,000 records, one a second, Mission Counter 100 but for one record of 5000: a spike that
// a chart drawing a sample of each column's rows would lose.
const RecordStore& TenMillion() {
  static const RecordStore* store = [] {
    auto* s = new RecordStore;
    s->SetLimit(RecordStore::kNoLimit);
    std::string text;
    for (int i = 0; i < 10'000'000; ++i) {
      text.clear();
      RecordTimeAppend(text, {std::int64_t{1000} * i, TimeShape::Seconds});
      s->AppendRaw(text, "VI0VEZ", "ZAVAZ3", {0, i == 6'543'210 ? 5000 : 100});
    }
    return s;
  }();
  return *store;
}

// The column that holds the spike reaches up to its value, on rows and on time, as bars and as
// lines; every other column stays at 100.
TEST_F(HistoryChartTest, AOneRecordSpikeStaysInViewAtTenMillionRecords) {
  const RecordStore& store = TenMillion();
  for (bool time_axis : {false, true}) {
    for (bool bars : {true, false}) {
      SCOPED_TRACE(testing::Message()
                   << (time_axis ? "time" : "rows") << (bars ? " bars" : " lines"));
      chart.SetTimeAxis(time_axis);
      ASSERT_TRUE(chart.ChartSingleSeries(store, 1, bars));
      const ChartLayout layout = chart.Layout();
      const QImage image = Render(chart);
      const int spike_x = static_cast<int>(layout.RowX(6'543'210));
      const int spike_y = static_cast<int>(std::round(layout.ValueY(5000)));
      const auto [top, bottom] = ColourExtent(image, spike_x, LastSeriesColour(Kind::Bars));
      EXPECT_LE(top, spike_y + 1);
      const int far_x = layout.Plot().left() + 10;
      EXPECT_GT(ColourExtent(image, far_x, LastSeriesColour(Kind::Bars)).first,
                std::round(layout.ValueY(200)));
    }
  }
  chart.SetTimeAxis(false);
}

// Two passes an hour apart: on the time axis the gap between them is empty, rows without a
// time stand at their neighbours, the labels tell times, and the tool tip the record and its
// whole timestamp.
TEST_F(HistoryChartTest, TheTimeAxisPlacesRecordsAtTheirTimes) {
  RecordStore store;
  const auto add = [&store](std::string_view timestamp, int value) {
    store.AppendRaw(timestamp, "VI0VEZ", "ZAVAZ3", {0, value});
  };
  for (int s = 0; s < 50; ++s) add("2024-03-10 10:00:" + std::to_string(10 + s), 10 + s);
  add("", 99);  // no timestamp: at 10:00:59
  for (int s = 0; s < 50; ++s) add("2024-03-10 11:00:" + std::to_string(10 + s), 60 + s);
  chart.SetTimeAxis(true);
  ASSERT_TRUE(chart.ChartSingleSeries(store, 1, false));
  ChartLayout layout = chart.Layout();
  ASSERT_TRUE(layout.TimeAxis());
  const int width = layout.Plot().width();
  EXPECT_EQ(layout.RowX(0), layout.Plot().left() + 0.5);
  EXPECT_EQ(layout.RowX(50), layout.RowX(49));
  EXPECT_GT(layout.RowX(51) - layout.RowX(50), width * 0.9);  // the hour between the passes
  const int middle = width / 2;
  EXPECT_GE(layout.ColumnRows(middle).first, layout.ColumnRows(middle).second);  // empty
  std::vector<std::string> labels;
  for (const RowLabel& label : layout.RowLabels()) labels.push_back(label.text.toStdString());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "10:30"), labels.end());
  // No line across the gap: the middle of the plot shows no series colour.
  const QImage image = Render(chart);
  EXPECT_EQ(ColourExtent(image, layout.Plot().left() + middle, LastSeriesColour(Kind::Lines)).first,
            -1);
  // The first record of a column names it: here the first of the second pass.
  const QPoint on_second(static_cast<int>(layout.RowX(51)), layout.Plot().center().y());
  EXPECT_EQ(chart.ToolTipAt(on_second).toStdString(),
            "Record 52, 2024-03-10 11:00:10\nMission Counter: 60");

  // Zoomed on time, the moment under the pointer stays under it; End shows the last records.
  const auto moment_at = [&](int x) {
    return chart.TimeView().First() + (x + 0.5) * chart.TimeView().Span() / width;
  };
  const double under = moment_at(middle);
  const QPoint pointer(layout.Plot().left() + middle, on_second.y());
  QWheelEvent wheel(QPointF(pointer), QPointF(chart.mapToGlobal(pointer)), QPoint(),
                    QPoint(0, 120 * 12), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&chart, &wheel);
  EXPECT_LT(chart.TimeView().Span(), 3'700'000 / 10);
  EXPECT_NEAR(moment_at(middle), under, chart.TimeView().Span() / width);
  QTest::keyClick(&chart, Qt::Key_End);
  layout = chart.Layout();
  EXPECT_EQ(layout.First() + layout.Count(), 101);
  EXPECT_EQ(
      chart.ToolTipAt(QPoint(static_cast<int>(layout.RowX(100)), on_second.y())).toStdString(),
      "Record 101, 2024-03-10 11:00:59\nMission Counter: 109");
  // Dragged to the right, earlier times come into view.
  const std::int64_t before = chart.TimeView().First();
  QTest::mousePress(&chart, Qt::LeftButton, {}, layout.Plot().center());
  QTest::mouseMove(&chart, layout.Plot().center() + QPoint(200, 0));
  QTest::mouseRelease(&chart, Qt::LeftButton, {}, layout.Plot().center() + QPoint(200, 0));
  EXPECT_LT(chart.TimeView().First(), before);
  chart.SetTimeAxis(false);
  EXPECT_FALSE(chart.Layout().TimeAxis());
}

}  // namespace
}  // namespace zavaz3
