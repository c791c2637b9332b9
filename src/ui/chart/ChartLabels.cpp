// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart/ChartLabels.h"

#include <cmath>

#include "ui/chart/ChartSeriesPainter.h"

namespace zavaz3 {
namespace {

// Side, in pixels, of each legend colour square.
constexpr int kSwatch = 10;

const QColor kFrameColour(96, 96, 96);
const QColor kGridColour(224, 224, 224);
const QColor kTextColour(32, 32, 32);

}  // namespace

void DrawValueAxis(QPainter& painter, const ChartLayout& layout) {
  const QRect& plot = layout.Plot();
  const int text_height = painter.fontMetrics().height();
  const int tick = ChartLayout::kTickLength;
  const std::vector<ValueTick> ticks = layout.ValueTicks();
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    const int y = ticks[i].y;
    painter.setPen(kGridColour);
    // The first and last ticks lie on the plot's bottom and top edges, where the frame is, so they
    // get no grid line.
    if (i > 0 && i + 1 < ticks.size()) painter.drawLine(plot.left() + 1, y, plot.right() - 1, y);
    painter.setPen(kFrameColour);
    // A tick of kTickLength pixels reaching left from the plot edge.
    painter.drawLine(plot.left() - tick, y, plot.left(), y);
    painter.setPen(kTextColour);
    // The label fills the room from the window's left edge to 2 px short of the tick. It is
    // right-aligned and centred on the tick's height.
    painter.drawText(QRect(0, y - text_height / 2, plot.left() - tick - 2, text_height),
                     Qt::AlignRight | Qt::AlignVCenter, ticks[i].text);
  }
}

void DrawRowAxis(QPainter& painter, const ChartLayout& layout) {
  const QRect& plot = layout.Plot();
  const int y = plot.bottom() + 1;
  QVector<QLineF> ticks;
  for (double x : layout.TickXs()) ticks.append(QLineF(x, y, x, y + ChartLayout::kTickLength));
  painter.setPen(kFrameColour);
  painter.drawLines(ticks);
  painter.setPen(kTextColour);
  const QFontMetrics fm = painter.fontMetrics();
  const int label_top = layout.LabelTop();
  for (const RowLabel& label : layout.RowLabels()) {
    if (!layout.VerticalLabels()) {
      // Side by side, each label starts at its rectangle's left edge, with the baseline one ascent
      // below the label top.
      painter.drawText(QPointF(label.rect.left(), label_top + fm.ascent()), label.text);
      continue;
    }
    painter.save();  // read upwards, ending at the tick
    painter.translate(label.x, label_top);
    painter.rotate(-90);
    // After rotating by -90 degrees, negative x points down the widget. Right-aligned in a
    // rectangle ending at the origin, the text ends at label_top and is centred on the tick's
    // column.
    painter.drawText(QRectF(-plot.width(), -fm.height() / 2.0, plot.width(), fm.height()),
                     Qt::AlignRight | Qt::AlignVCenter, label.text);
    painter.restore();
  }
}

void DrawLegend(QPainter& painter, const ChartModel& model, const ChartLayout& layout) {
  const QFontMetrics fm = painter.fontMetrics();
  int x = layout.Plot().left();
  // Centres the legend line in the room above the plot.
  const int y = (layout.Plot().top() - fm.height()) / 2;
  for (std::size_t s = 0; s < model.series.size(); ++s) {
    const QString text = QString::fromLatin1(model.series[s].legend);
    // The swatch is centred vertically on the text line.
    painter.fillRect(x, y + (fm.height() - kSwatch) / 2, kSwatch, kSwatch, SeriesColour(model, s));
    x += kSwatch + 4;
    painter.setPen(kTextColour);
    painter.drawText(QPoint(x, y + fm.ascent()), text);
    // The next series starts after this one's text plus three gaps, which is 18 px.
    x += fm.horizontalAdvance(text) + 3 * ChartLayout::kGap;
  }
}

}  // namespace zavaz3
