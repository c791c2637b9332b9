// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart/ChartHitTest.h"

#include "core/TelemetryDecoder.h"

namespace zavaz3 {

std::optional<int> RowUnder(const ChartLayout& layout, QPoint pos) {
  const QRect& plot = layout.Plot();
  if (layout.Count() == 0 || !plot.contains(pos)) return std::nullopt;
  return layout.View().RowAt(pos.x() - plot.left(), plot.width());
}

QString RowToolTip(const ChartModel& model, int row, char decimal_separator) {
  const QString label = QString::fromLatin1(model.row_labels[row]);
  QString tip = label.isEmpty() ? QString("Row %1").arg(row + 1)
                                : QString("%1 (row %2)").arg(label).arg(row + 1);
  for (const ChartSeries& series : model.series) {
    tip += QString("\n%1: %2")
               .arg(QString::fromLatin1(series.legend),
                    QString::fromStdString(ValueText(series.values[row], decimal_separator)));
  }
  return tip;
}

}  // namespace zavaz3
