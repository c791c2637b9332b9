// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QString>

#include <optional>

#include "chart/ChartModel.h"
#include "ui/chart/ChartLayout.h"

namespace zavaz3 {

// The row (counted from the first of all rows) drawn under pos, or nothing outside the plot.
std::optional<int> RowUnder(const ChartLayout& layout, QPoint pos);

// What the tool tip says of a row: its time label and number, and each series' value; on the time
// axis its record number and whole timestamp.
QString RowToolTip(const ChartModel& model, int row, char decimal_separator);

}  // namespace zavaz3
