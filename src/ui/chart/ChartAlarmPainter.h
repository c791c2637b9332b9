// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPainter>

#include "chart/ChartModel.h"
#include "limits/AlarmHistory.h"
#include "ui/chart/ChartLayout.h"

namespace zavaz3 {

// A layer over the series, drawn after them: the limits of a single parameter's chart as dashed
// lines, and in every series the rows whose parameter is in alarm in the level's colour (a bar
// from zero, or a point on a line). The series name their parameters; row i is record i + 1.
void DrawAlarmLayer(QPainter& painter, const ChartModel& model, const ChartLayout& layout,
                    const AlarmHistory& history);

}  // namespace zavaz3
