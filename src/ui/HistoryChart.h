// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

#include "core/SessionState.h"
#include "ui/ChartModel.h"

namespace zavaz3 {

// MSChart1: the history chart of one parameter or one parameter group over all records. Drawn
// with QPainter; many rows are reduced to the minimum and maximum of each pixel column, so a
// chart of 32767 rows paints in a few milliseconds. The single-series chart is steel blue.
class HistoryChart : public QWidget {
  Q_OBJECT

 public:
  explicit HistoryChart(QWidget* parent = nullptr);

  // Each rebuilds the model from the records and schedules a repaint; see ChartModel.h.
  bool ChartSingleSeries(const RecordStore& records, int k, bool bars);
  bool ChartTwoSeries(const RecordStore& records, int a, int b);
  bool ChartThreeSeries(const RecordStore& records, int a, int b, int c);

  const ChartModel& Model() const { return model_; }

  // The tool tip for the pointer at pos: the row and values under it, or "graphical value".
  QString ToolTipAt(QPoint pos) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  ChartModel model_;
};

}  // namespace zavaz3
