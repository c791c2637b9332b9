// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart/ChartHitTest.h"

#include "core/TelemetryDecoder.h"

namespace zavaz3 {

std::optional<int> RowUnder(const ChartLayout& layout, QPoint pos) {
  const QRect& plot = layout.Plot();
  // Without rows in view, or outside the plot, there is no row. The column is counted from the
  // plot's left edge.
  if (layout.Count() == 0 || !plot.contains(pos)) return std::nullopt;
  return layout.RowAtColumn(pos.x() - plot.left());
}

QString RowToolTip(const ChartModel& model, int row, char decimal_separator) {
  QString tip;
  if (model.time_axis) {  // the whole timestamp: the axis may span days
    std::string timestamp;
    // Row i is record i + 1. Row 0 reads "Record 1", and the timestamp is added only when one is
    // appended.
    model.index->Records()->TimestampAppend(row + 1, timestamp);
    tip = QString("Record %1").arg(row + 1);
    if (!timestamp.empty()) tip += ", " + QString::fromLatin1(timestamp);
  } else {
    const QString label = QString::fromLatin1(model.RowLabel(row));
    // With label "12:00:00", row 4 reads "12:00:00 (row 5)". Without a label it reads "Row 5".
    tip = label.isEmpty() ? QString("Row %1").arg(row + 1)
                          : QString("%1 (row %2)").arg(label).arg(row + 1);
  }
  // One line per series, with its legend and its value in this row.
  for (std::size_t s = 0; s < model.series.size(); ++s) {
    tip += QString("\n%1: %2")
               .arg(QString::fromLatin1(model.series[s].legend),
                    QString::fromStdString(ValueText(model.Value(s, row), decimal_separator)));
  }
  return tip;
}

}  // namespace zavaz3
