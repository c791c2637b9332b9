// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPainter>

#include "chart/ChartModel.h"
#include "ui/chart/ChartLayout.h"

namespace zavaz3 {

// The value axis: its grid lines across the plot, its ticks and labels left of it.
void DrawValueAxis(QPainter& painter, const ChartLayout& layout);

// The row axis below the plot: ticks and time labels of the rows in view.
void DrawRowAxis(QPainter& painter, const ChartLayout& layout);

// The legend in a row above the plot: a swatch of each series' colour and its name.
void DrawLegend(QPainter& painter, const ChartModel& model, const ChartLayout& layout);

}  // namespace zavaz3
