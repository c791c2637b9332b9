// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/HistoryChart.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "core/TelemetryDecoder.h"
#include "platform/Locale.h"

namespace zavaz3 {
namespace {

// The tool tip for a pointer outside the plot or over an empty chart; mouseMoveEvent compares
// against the current tip, and leaveEvent restores this one.
const char* const kDefaultTip = "graphical value";

// All lengths below are in pixels. kTickLength is also the row width from which ComputeLayout puts
// a tick under every row.
constexpr int kTickLength = 4;
constexpr int kGap = 6;
// Side of the square colour swatch in front of each legend entry.
constexpr int kSwatch = 10;
constexpr int kMinTickPixels = 32;  // vertical room per value axis label
// The window stands the bar toggle over the chart's lower right corner: the plot and its last
// row label stop short of it.
constexpr int kToggleCorner = 48;
// Below this many pixels a row, a line is drawn per pixel column from the extremes of its rows,
// so its cost no longer grows with the rows.
constexpr int kMinLinePixels = 4;
// From this many pixels a row, lines are smoothed and their points marked. Smoothing a jagged
// line of a hundred rows costs some 2 ms a series (38 ms for three of 600 rows).
constexpr int kSmoothRowPixels = 12;

// Fixed colours for the plot and axes; only the area around the plot follows the widget palette.
const QColor kPlotBackground(255, 255, 255);
const QColor kFrameColour(96, 96, 96);
const QColor kGridColour(224, 224, 224);
const QColor kTextColour(32, 32, 32);

// Series without a colour of their own (the single-series chart) take the group colours in order.
QColor SeriesColour(const ChartModel& model, std::size_t s) {
  // Indexed modulo three, so a series past the third would take the first colour again.
  static constexpr std::array<ChartRgb, 3> kDefaults{kSeriesColour1, kSeriesColour2,
                                                     kSeriesColour3};
  // A series' own fill, where it has one, wins over the default colour.
  const ChartRgb rgb = model.series[s].fill.value_or(kDefaults[s % kDefaults.size()]);
  return {rgb.red, rgb.green, rgb.blue};
}

// Pen widths are in twips; series 2 and 3 have none of their own and draw with the defaults.
int PenPixels(const ChartModel& model, std::size_t s) {
  // Series 0 takes the model's pen width; every other series takes the chart type's default. The
  // width is divided by 15 and rounded, with at least 1 pixel: 30 twips give 2 pixels and 5 twips
  // give 1.
  int twips = model.type == ChartType::Bars ? kBarPenWidth : kLinePenWidth;
  if (s == 0) twips = model.pen_width;
  return std::max(1, static_cast<int>(std::lround(twips / 15.0)));
}

// Low and high are whole multiples of step. Decimals is the number of fraction digits that labels
// need for that step.
struct ValueAxis {
  double low = 0;
  double high = 1;
  double step = 1;
  int decimals = 0;
};

// Built anew from the widget size and font for each paint and each tool tip, so the row under the
// pointer matches what was drawn.
struct Layout {
  QRect plot;
  ValueAxis values;
  bool legend = false;
  bool vertical_labels = false;
  int label_spacing = 1;  // rows
  int tick_spacing = 1;   // rows
};

// Rounds the data range outward to a step of 1, 2 or 5 times a power of ten.
ValueAxis NiceAxis(double low, double high, int target_ticks) {
  // An empty or reversed range is padded by a tenth of its value each way: 5..5 becomes 4.5..5.5,
  // and 0..0 becomes -1..1.
  if (!(high > low)) {
    const double pad = low == 0 ? 1 : std::abs(low) * 0.1;
    low -= pad;
    high += pad;
  }
  // Worked example: 0..73 with 5 ticks gives raw 14.6, magnitude 10, fraction 1.46, factor 2 and
  // step 20. The axis is then 0..80 with 0 decimals.
  const double raw = (high - low) / std::max(1, target_ticks);
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double fraction = raw / magnitude;
  const double factor = fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10;
  ValueAxis axis;
  axis.step = factor * magnitude;
  axis.low = std::floor(low / axis.step) * axis.step;
  axis.high = std::ceil(high / axis.step) * axis.step;
  // A step of 0.05 gives log10 ≈ -1.3, floor -2, and so 2 decimals. The 1e-9 keeps an exact power
  // of ten such as 0.1 from landing just below -1 and getting one decimal too many.
  axis.decimals = std::max(0, static_cast<int>(-std::floor(std::log10(axis.step) + 1e-9)));
  return axis;
}

// NaN and infinite values are skipped, so a series with gaps still gets an axis that fits its real
// values.
ValueAxis DataAxis(const ChartModel& model, int target_ticks) {
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (const ChartSeries& series : model.series) {
    for (double v : series.values) {
      if (!std::isfinite(v)) continue;
      low = std::min(low, v);
      high = std::max(high, v);
    }
  }
  // Low above high means no series had a finite value; such a chart gets a plain 0..1 axis.
  if (low > high) return NiceAxis(0, 1, target_ticks);
  const bool bars = model.type == ChartType::Bars;
  if (bars) {  // bars grow from zero
    low = std::min(low, 0.0);
    high = std::max(high, 0.0);
  }
  // A little room, so that a line on the highest or lowest value is not hidden by the frame.
  const double room = (high - low) * 0.03;
  // For bars the side at zero gets no room, so bars stand on the axis end. Bars of 0..100 become
  // 0..103 before rounding.
  if (!bars || low < 0) low -= room;
  if (!bars || high > 0) high += room;
  return NiceAxis(low, high, target_ticks);
}

// Fixed-point text with the locale's decimal separator, shared by the axis labels.
QString NumberText(double v, int decimals) {
  return QString::number(v, 'f', decimals).replace('.', QChar(LocaleDecimalSeparator()));
}

// Only the two ends are measured; they carry the largest magnitudes and the minus sign. The result
// sets the left margin.
int ValueLabelWidth(const QFontMetrics& fm, const ValueAxis& axis) {
  return std::max(fm.horizontalAdvance(NumberText(axis.low, axis.decimals)),
                  fm.horizontalAdvance(NumberText(axis.high, axis.decimals)));
}

// Automatic placement: the smallest of 1, 2, 5, 10, 20, ... rows that keeps labels apart.
int AutomaticSpacing(double row_pixels, int label_pixels) {
  // Returns at the first product that fits. With 0.5 pixels a row and 60-pixel labels, the tries
  // give 0.5, 1, 2.5, 5, 10, 25, 50 and then 100 pixels, so the spacing is 200 rows.
  for (int spacing = 1;; spacing *= 10) {
    for (int factor : {1, 2, 5}) {
      if (spacing * factor * row_pixels >= label_pixels) return spacing * factor;
    }
  }
}

// The order matters. The top comes from the legend. The left margin needs the value labels, and
// these need a tick count estimated from the height. The right margin reserves the toggle corner.
// Only then does the row width decide the label spacing, and from that the bottom margin.
Layout ComputeLayout(const ChartModel& model, QSize size, const QFontMetrics& fm) {
  Layout layout;
  const bool charted = !model.series.empty();
  layout.legend = charted && model.display_setting == kDisplayLegendAbove;
  const int top = layout.legend ? fm.height() + kGap : kGap + 2;
  // Row labels are measured as the width of a time of day plus a gap.
  const int label_width = fm.horizontalAdvance("00:00:00") + kGap;
  int left = kGap + 2;
  if (model.rows > 0) {
    // This estimates the plot height before the bottom margin is known, using one text line and
    // three gaps. With a height of 300, a top of 8 and a text height of 16, it gives 258 pixels
    // and so 8 ticks, never fewer than 2.
    const int estimate = size.height() - top - fm.height() - 3 * kGap;
    layout.values = DataAxis(model, std::max(2, estimate / kMinTickPixels));
    left = ValueLabelWidth(fm, layout.values) + kTickLength + kGap;
  }
  const int right = model.rows > 0 ? kToggleCorner : kGap + 2;
  const int width = std::max(1, size.width() - left - right);
  int bottom = kGap + 2;
  if (model.rows > 0) {
    const double row_pixels = static_cast<double>(width) / model.rows;
    if (model.axis.automatic) {
      layout.label_spacing = AutomaticSpacing(row_pixels, label_width);
      // Rows at least one tick length apart each get a tick; narrower rows get ticks only where
      // labels stand.
      layout.tick_spacing = row_pixels >= kTickLength ? 1 : layout.label_spacing;
    } else {
      layout.label_spacing = layout.tick_spacing = std::max(1, model.axis.spacing);
      // A fixed spacing is kept even when its labels collide; they are then turned upright, which
      // needs label_width pixels of height below the plot.
      layout.vertical_labels = layout.label_spacing * row_pixels < label_width;
    }
    bottom = kTickLength + 2 + (layout.vertical_labels ? label_width : fm.height()) + 2;
  }
  // Width and height stay at least 1 pixel, so the divisions by plot width and height in the
  // drawing code stay finite.
  layout.plot = QRect(left, top, width, std::max(1, size.height() - top - bottom));
  return layout;
}

// This is the centre of the row's slot. With the plot's left edge at 50, a width of 400 and 4
// rows, row 0 lies at x = 100 and row 3 at x = 400.
double RowX(const Layout& layout, int rows, double row) {
  return layout.plot.left() + (row + 0.5) * layout.plot.width() / rows;
}

// Values outside the axis are clamped to its ends. High maps to the plot's top pixel and low to
// its last pixel row.
double ValueY(const Layout& layout, double v) {
  const ValueAxis& a = layout.values;
  const double clamped = std::clamp(v, a.low, a.high);
  return layout.plot.top() + (a.high - clamped) / (a.high - a.low) * (layout.plot.height() - 1);
}

// Per pixel column of the plot: the smallest, largest, first and last value of its rows.
struct Column {
  double low = 0;
  double high = 0;
  double first = 0;
  double last = 0;
  bool used = false;
};

// Row i covers columns i*width/rows up to (i+1)*width/rows, and at least one column. With 3 rows
// and a width of 2, rows 0 and 1 share column 0 and row 2 takes column 1. The 64-bit index keeps
// i*width from overflowing.
std::vector<Column> Columns(const std::vector<double>& values, int width) {
  std::vector<Column> columns(width);
  const auto rows = static_cast<std::int64_t>(values.size());
  for (std::int64_t i = 0; i < rows; ++i) {
    const double v = values[i];
    const int from = static_cast<int>(i * width / rows);
    const int to = std::max(from + 1, static_cast<int>((i + 1) * width / rows));
    for (int c = from; c < to; ++c) {
      Column& col = columns[c];
      if (!col.used) {
        col = {v, v, v, v, true};
      } else {
        col.low = std::min(col.low, v);
        col.high = std::max(col.high, v);
        col.last = v;
      }
    }
  }
  return columns;
}

// With no pen, each rectangle fills exactly its pixels, so columns 1 pixel wide do not bleed into
// each other.
void FillRects(QPainter& painter, const QVector<QRectF>& rects, const QColor& colour) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawRects(rects);
}

// Few rows: one bar per row and series, the series of a group side by side.
void DrawBarsPerRow(QPainter& painter, const ChartModel& model, const Layout& layout) {
  // A group takes 80% of its row, shared by the series and floored. A 30-pixel row with 3 series
  // gives bars 8 pixels wide, centred on the row.
  const double row_pixels = static_cast<double>(layout.plot.width()) / model.rows;
  const int count = static_cast<int>(model.series.size());
  const double bar = std::max(1.0, std::floor(row_pixels * 0.8 / count));
  const double base = ValueY(layout, 0);
  for (int s = 0; s < count; ++s) {
    const QColor colour = SeriesColour(model, s);
    painter.setBrush(colour);
    // Narrow bars get no outline, since a darker border would hide their colour.
    painter.setPen(bar >= 4 ? QPen(colour.darker(140), PenPixels(model, s)) : QPen(Qt::NoPen));
    for (int i = 0; i < model.rows; ++i) {
      const double x = std::round(RowX(layout, model.rows, i) - bar * count / 2 + bar * s);
      const double y = std::round(ValueY(layout, model.series[s].values[i]));
      // A height of at least 1 pixel keeps a zero value visible as a line at the base.
      painter.drawRect(QRectF(x, std::min(y, base), bar, std::max(1.0, std::abs(base - y))));
    }
  }
}

// Many rows: per pixel column the union of each series' bars, from zero. In a column the
// tallest bar is drawn first, so the shorter bars of a group stay in view in front of it.
void DrawBarColumns(QPainter& painter, const ChartModel& model, const Layout& layout) {
  // Each column's bar is stretched to include the zero line, so bars of only negative or only
  // positive values still touch the base.
  const double base = ValueY(layout, 0);
  const int width = layout.plot.width();
  const std::size_t count = model.series.size();
  std::vector<std::vector<Column>> columns;
  for (const ChartSeries& series : model.series) columns.push_back(Columns(series.values, width));
  // layers[k][s]: the bars of series s that are the k-th tallest of their column.
  std::vector<std::vector<QVector<QRectF>>> layers(count, std::vector<QVector<QRectF>>(count));
  std::vector<std::pair<QRectF, std::size_t>> column_bars;
  for (int c = 0; c < width; ++c) {
    column_bars.clear();
    for (std::size_t s = 0; s < count; ++s) {
      const Column& column = columns[s][c];
      if (!column.used) continue;
      const double top = std::min(std::round(ValueY(layout, column.high)), base);
      const double bottom = std::max(std::round(ValueY(layout, column.low)), base);
      column_bars.push_back(
          {QRectF(layout.plot.left() + c, top, 1, std::max(1.0, bottom - top + 1)), s});
    }
    // A stable sort keeps series order among bars of equal height.
    std::stable_sort(column_bars.begin(), column_bars.end(), [](const auto& a, const auto& b) {
      return a.first.height() > b.first.height();
    });
    for (std::size_t k = 0; k < column_bars.size(); ++k) {
      layers[k][column_bars[k].second].append(column_bars[k].first);
    }
  }
  // Layers are painted tallest first, with one drawRects call per layer and series instead of one
  // call per pixel.
  for (const auto& layer : layers) {
    for (std::size_t s = 0; s < count; ++s) FillRects(painter, layer[s], SeriesColour(model, s));
  }
}

// Three regimes set by the pixels per row. With a width of 600, 50 rows give a smoothed, dotted
// polyline, 150 rows give a plain polyline, and 300 rows fall to the per-column ranges below.
void DrawLines(QPainter& painter, const ChartModel& model, const Layout& layout) {
  const int width = layout.plot.width();
  for (std::size_t s = 0; s < model.series.size(); ++s) {
    const std::vector<double>& values = model.series[s].values;
    const int pen = PenPixels(model, s);
    if (model.rows * kMinLinePixels <= width) {
      QPolygonF line;
      line.reserve(model.rows);
      for (int i = 0; i < model.rows; ++i) {
        line.append(QPointF(RowX(layout, model.rows, i), ValueY(layout, values[i])));
      }
      const QColor colour = SeriesColour(model, s);
      const bool few = width >= model.rows * kSmoothRowPixels;
      painter.setRenderHint(QPainter::Antialiasing, few);
      painter.setPen(QPen(colour, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter.drawPolyline(line);
      if (few) {  // points too, so that a single row shows
        const double radius = pen + 1.5;
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        for (const QPointF& point : line) painter.drawEllipse(point, radius, radius);
      }
      // Antialiasing is turned off again, so later series and the axes draw crisp.
      painter.setRenderHint(QPainter::Antialiasing, false);
      continue;
    }
    // Each column spans its own extremes and reaches back to the last value of the column
    // before, so the line stays connected.
    const std::vector<Column> columns = Columns(values, width);
    QVector<QRectF> rects;
    rects.reserve(width);
    // Starting from the first column's own first value, so column 0 spans only its own rows.
    double previous = columns.front().first;
    for (int c = 0; c < width; ++c) {
      const Column& col = columns[c];
      const double top = std::round(ValueY(layout, std::max(col.high, previous)));
      const double bottom = std::round(ValueY(layout, std::min(col.low, previous)));
      // Each rectangle is widened by the pen and centred on it: a pen of 3 shifts it one pixel
      // left and up and makes it 3 pixels wider and taller.
      rects.append(QRectF(layout.plot.left() + c - (pen - 1) / 2, top - (pen - 1) / 2, pen,
                          bottom - top + pen));
      previous = col.last;
    }
    FillRects(painter, rects, SeriesColour(model, s));
  }
}

void DrawValueAxis(QPainter& painter, const Layout& layout) {
  const ValueAxis& a = layout.values;
  const QRect& plot = layout.plot;
  // The number of step intervals; lround absorbs the floating-point error of (high-low)/step.
  const int steps = static_cast<int>(std::lround((a.high - a.low) / a.step));
  const int text_height = painter.fontMetrics().height();
  for (int i = 0; i <= steps; ++i) {
    double v = a.low + i * a.step;
    if (std::abs(v) < a.step * 1e-6) v = 0;  // not "-0.00" from rounding
    const int y = static_cast<int>(std::round(ValueY(layout, v)));
    painter.setPen(kGridColour);
    // No grid line is drawn on the first and last value, where the plot frame is drawn.
    if (i > 0 && i < steps) painter.drawLine(plot.left() + 1, y, plot.right() - 1, y);
    painter.setPen(kFrameColour);
    painter.drawLine(plot.left() - kTickLength, y, plot.left(), y);
    painter.setPen(kTextColour);
    painter.drawText(QRect(0, y - text_height / 2, plot.left() - kTickLength - 2, text_height),
                     Qt::AlignRight | Qt::AlignVCenter, NumberText(v, a.decimals));
  }
}

// Ticks are batched into one drawLines call. Labels stand every label_spacing rows, and rows
// without a label text are skipped.
void DrawCategoryAxis(QPainter& painter, const ChartModel& model, const Layout& layout) {
  const QRect& plot = layout.plot;
  const int y = plot.bottom() + 1;
  QVector<QLineF> ticks;
  for (int i = 0; i < model.rows; i += layout.tick_spacing) {
    const double x = std::round(RowX(layout, model.rows, i));
    ticks.append(QLineF(x, y, x, y + kTickLength));
  }
  painter.setPen(kFrameColour);
  painter.drawLines(ticks);
  painter.setPen(kTextColour);
  const QFontMetrics fm = painter.fontMetrics();
  const int label_top = y + kTickLength + 2;
  for (int i = 0; i < model.rows; i += layout.label_spacing) {
    const QString text = QString::fromLatin1(model.row_labels[i]);
    if (text.isEmpty()) continue;
    const double x = RowX(layout, model.rows, i);
    if (!layout.vertical_labels) {
      const int w = fm.horizontalAdvance(text);
      painter.drawText(QPointF(std::round(x - w / 2.0), label_top + fm.ascent()), text);
      continue;
    }
    painter.save();  // read upwards, ending at the tick
    // After the turn of -90 degrees, the rectangle runs towards negative x. Right alignment
    // therefore ends the text at the tick and lets it read upwards.
    painter.translate(std::round(x), label_top);
    painter.rotate(-90);
    painter.drawText(QRectF(-plot.width(), -fm.height() / 2.0, plot.width(), fm.height()),
                     Qt::AlignRight | Qt::AlignVCenter, text);
    painter.restore();
  }
}

void DrawLegend(QPainter& painter, const ChartModel& model, const Layout& layout) {
  const QFontMetrics fm = painter.fontMetrics();
  int x = layout.plot.left();
  // The legend is centred in the band between the widget top and the plot.
  const int y = (layout.plot.top() - fm.height()) / 2;
  for (std::size_t s = 0; s < model.series.size(); ++s) {
    const QString text = QString::fromLatin1(model.series[s].legend);
    painter.fillRect(x, y + (fm.height() - kSwatch) / 2, kSwatch, kSwatch, SeriesColour(model, s));
    x += kSwatch + 4;
    painter.setPen(kTextColour);
    painter.drawText(QPoint(x, y + fm.ascent()), text);
    x += fm.horizontalAdvance(text) + 3 * kGap;
  }
}

}  // namespace

// Mouse tracking sends moves without a pressed button, so the tip follows the pointer. The
// opaque-paint flag matches paintEvent filling the whole widget.
HistoryChart::HistoryChart(QWidget* parent) : QWidget(parent) {
  setObjectName("MSChart1");
  setToolTip(kDefaultTip);
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

bool HistoryChart::ChartSingleSeries(const RecordStore& records, int k, bool bars) {
  const bool completed = zavaz3::ChartSingleSeries(model_, records, k, bars);
  // The single-series chart repaints only when its build completes; the two- and three-series
  // charts always repaint.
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

QString HistoryChart::ToolTipAt(QPoint pos) const {
  if (model_.rows == 0 || model_.series.empty()) return kDefaultTip;
  const Layout layout = ComputeLayout(model_, size(), fontMetrics());
  if (!layout.plot.contains(pos)) return kDefaultTip;
  // The column offset selects the row: with a width of 400, 1000 rows and an offset of 200, it is
  // row 500, shown as "row 501". The clamp keeps the right edge pixel within the rows.
  const std::int64_t offset = pos.x() - layout.plot.left();
  const int row = static_cast<int>(
      std::clamp<std::int64_t>(offset * model_.rows / layout.plot.width(), 0, model_.rows - 1));
  const QString label = QString::fromLatin1(model_.row_labels[row]);
  QString tip = label.isEmpty() ? QString("Row %1").arg(row + 1)
                                : QString("%1 (row %2)").arg(label).arg(row + 1);
  const char separator = LocaleDecimalSeparator();
  for (const ChartSeries& series : model_.series) {
    tip += QString("\n%1: %2")
               .arg(QString::fromLatin1(series.legend),
                    QString::fromStdString(ValueText(series.values[row], separator)));
  }
  return tip;
}

// Drawing order: background, then plot area and value axis, then the series clipped to the plot,
// then the row axis outside the clip, then the legend, and the frame last so that it covers the
// data at the edges.
void HistoryChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  const Layout layout = ComputeLayout(model_, size(), painter.fontMetrics());
  painter.fillRect(layout.plot, kPlotBackground);
  if (model_.rows > 0) {
    DrawValueAxis(painter, layout);
    painter.save();
    painter.setClipRect(layout.plot);
    const double row_pixels = static_cast<double>(layout.plot.width()) / model_.rows;
    // Side-by-side bars need 2 pixels per series plus 1 in each row; with 3 series a row needs 7
    // pixels, otherwise the per-column union is drawn.
    const double side_by_side = 2.0 * static_cast<double>(model_.series.size()) + 1;
    if (model_.type == ChartType::Lines) {
      DrawLines(painter, model_, layout);
    } else if (row_pixels >= side_by_side) {
      DrawBarsPerRow(painter, model_, layout);
    } else {
      DrawBarColumns(painter, model_, layout);
    }
    painter.restore();
    DrawCategoryAxis(painter, model_, layout);
  }
  if (layout.legend) DrawLegend(painter, model_, layout);
  painter.setPen(kFrameColour);
  painter.setBrush(Qt::NoBrush);
  // The rectangle is shrunk by one, so the frame's right and bottom lines fall inside the plot
  // rectangle.
  painter.drawRect(layout.plot.adjusted(0, 0, -1, -1));
}

void HistoryChart::mouseMoveEvent(QMouseEvent* event) {
  const QString tip = ToolTipAt(event->position().toPoint());
  // An unchanged tip is left alone. A changed tip is shown at once while a tip is up, so its text
  // moves with the pointer.
  if (tip == toolTip()) return;
  setToolTip(tip);
  if (QToolTip::isVisible()) QToolTip::showText(event->globalPosition().toPoint(), tip, this);
}

// Leaving the widget restores the plain tip, so the next hover does not open on a stale row.
void HistoryChart::leaveEvent(QEvent*) {
  setToolTip(kDefaultTip);
}

}  // namespace zavaz3
