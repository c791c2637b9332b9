// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPainter>

#include <cstddef>

#include "chart/ChartModel.h"
#include "ui/chart/ChartLayout.h"

namespace zavaz3 {

// The colour of series s: its own, or the group colours in order (the single-series chart).
QColor SeriesColour(const ChartModel& model, std::size_t s);

// Draws the series of the rows in view into the plot, clipped to it: lines, one bar per row and
// series, or, with more rows than room, per pixel column the smallest and largest value of its
// rows, so that a chart of 32767 rows paints in a few milliseconds.
void DrawSeries(QPainter& painter, const ChartModel& model, const ChartLayout& layout);

}  // namespace zavaz3
