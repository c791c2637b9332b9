// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chart/ChartModel.h"
#include "chart/ChartZoom.h"
#include "core/SessionState.h"
#include "limits/AlarmHistory.h"
#include "ui/chart/ChartLayout.h"

namespace zavaz3 {

// MSChart1: the history chart of one parameter or one parameter group over all records. The
// wheel zooms the rows around the pointer, a drag with the left button pans them, a double click
// shows all rows again; so do the keys + and -, the arrows, Home, End and 0. The single-series
// chart is steel blue.
class HistoryChart : public QWidget {
  Q_OBJECT

 public:
  explicit HistoryChart(char decimal_separator, QWidget* parent = nullptr);

  // Each rebuilds the model from the records and schedules a repaint; see ChartModel.h. A chart
  // of other series, or of fewer rows, shows all rows; the same chart grown by new records keeps
  // the zoom.
  bool ChartSingleSeries(const RecordStore& records, int k, bool bars);
  bool ChartTwoSeries(const RecordStore& records, int a, int b);
  bool ChartThreeSeries(const RecordStore& records, int a, int b, int c);
  // Shows no chart, as before the first.
  void ChartClear();
  // Draws the limits and the rows in alarm of the history over the series; none: no alarms.
  void AlarmsShow(const AlarmHistory* history);
  // Places the rows at their times (on), or side by side (off); a new axis shows all.
  void SetTimeAxis(bool on);
  const TimeZoom& TimeView() const { return time_zoom_; }

  const ChartModel& Model() const { return model_; }

  // The property that holds the legends of the series shown, joined by "|".
  static constexpr const char* kLegendProperty = "legend";
  const ChartZoom& Zoom() const { return zoom_; }
  // Where everything goes at the chart's present size and zoom.
  ChartLayout Layout() const;

  // Shows all rows.
  void ZoomReset();

  // The tool tip for the pointer at pos: the row and values under it, or "graphical value".
  QString ToolTipAt(QPoint pos) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  struct Drag {
    double x;               // where the button went down
    int first;              // the first row in view then
    std::int64_t first_ms;  // the first moment in view then
  };

  // Zooms by `notches` wheel notches around pixel `offset` of the plot, on rows or on time.
  void ZoomBy(int offset, int width, double notches);
  // Moves the view a tenth of its rows or its time on (1) or back (-1).
  void PanStep(int direction);

  // After the model was rebuilt: a chart of other series or of fewer rows is another chart
  // and shows all rows; the same chart grown by new records keeps the zoom.
  void ZoomFollow();
  void ToolTipFollow(QPointF pos, QPoint global);

  char decimal_separator_;
  ChartModel model_;
  ChartZoom zoom_;
  TimeZoom time_zoom_;
  std::vector<std::string> zoomed_legends_;  // the series the zoom belongs to
  std::optional<Drag> drag_;
  const AlarmHistory* alarms_ = nullptr;
};

}  // namespace zavaz3
