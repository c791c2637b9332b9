// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/HistoryChart.h"

#include <QMouseEvent>
#include <QPainter>

namespace zavaz3 {

HistoryChart::HistoryChart(QWidget* parent) : QWidget(parent) {
  setObjectName("MSChart1");
  setToolTip("graphical value");
  setMouseTracking(true);
}

bool HistoryChart::ChartSingleSeries(const RecordStore& records, int k, bool bars) {
  const bool completed = zavaz3::ChartSingleSeries(model_, records, k, bars);
  if (completed) update();
  return completed;
}

bool HistoryChart::ChartTwoSeries(const RecordStore& records, int a, int b) {
  const bool completed = zavaz3::ChartTwoSeries(model_, records, a, b);
  update();
  return completed;
}

bool HistoryChart::ChartThreeSeries(const RecordStore& records, int a, int b, int c) {
  const bool completed = zavaz3::ChartThreeSeries(model_, records, a, b, c);
  update();
  return completed;
}

QString HistoryChart::ToolTipAt(QPoint) const {
  return "graphical value";
}

void HistoryChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
}

void HistoryChart::mouseMoveEvent(QMouseEvent* event) {
  setToolTip(ToolTipAt(event->pos()));
}

void HistoryChart::leaveEvent(QEvent*) {
  setToolTip("graphical value");
}

}  // namespace zavaz3
