// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart/ChartLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace zavaz3 {
namespace {

constexpr int kMinTickPixels = 32;  // vertical room per value axis label
// The window stands the bar toggle over the chart's lower right corner: the plot and its last
// row label stop short of it.
constexpr int kToggleCorner = 48;
constexpr const char* kWidestRowLabel = "00:00:00";
constexpr const char* kWidestTimeLabel = "0000-00-00";

// Rounds the data range outward to a step of 1, 2 or 5 times a power of ten.
ValueAxis NiceAxis(double low, double high, int target_ticks) {
  if (!(high > low)) {
    const double pad = low == 0 ? 1 : std::abs(low) * 0.1;
    low -= pad;
    high += pad;
  }
  const double raw = (high - low) / std::max(1, target_ticks);
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double fraction = raw / magnitude;
  const double factor = fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10;
  ValueAxis axis;
  axis.step = factor * magnitude;
  axis.low = std::floor(low / axis.step) * axis.step;
  axis.high = std::ceil(high / axis.step) * axis.step;
  axis.decimals = std::max(0, static_cast<int>(-std::floor(std::log10(axis.step) + 1e-9)));
  return axis;
}

ValueAxis DataAxis(const ChartModel& model, int target_ticks) {
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (std::size_t s = 0; s < model.series.size(); ++s) {
    // Values come from whole field values times a scale: always finite.
    const Extremes e = model.Range(s, 0, model.rows);
    low = std::min(low, e.low);
    high = std::max(high, e.high);
  }
  if (low > high) return NiceAxis(0, 1, target_ticks);
  const bool bars = model.type == ChartType::Bars;
  if (bars) {  // bars grow from zero
    low = std::min(low, 0.0);
    high = std::max(high, 0.0);
  }
  // A little room, so that a line on the highest or lowest value is not hidden by the frame.
  const double room = (high - low) * 0.03;
  if (!bars || low < 0) low -= room;
  if (!bars || high > 0) high += room;
  return NiceAxis(low, high, target_ticks);
}

QString NumberText(double v, int decimals, char decimal_separator) {
  return QString::number(v, 'f', decimals).replace('.', QChar(decimal_separator));
}

int ValueLabelWidth(const QFontMetrics& fm, const ValueAxis& axis, char decimal_separator) {
  return std::max(fm.horizontalAdvance(NumberText(axis.low, axis.decimals, decimal_separator)),
                  fm.horizontalAdvance(NumberText(axis.high, axis.decimals, decimal_separator)));
}

// Automatic placement: the smallest of 1, 2, 5, 10, 20, ... rows that keeps labels apart.
int AutomaticSpacing(double row_pixels, int label_pixels) {
  for (int spacing = 1;; spacing *= 10) {
    for (int factor : {1, 2, 5}) {
      if (spacing * factor * row_pixels >= label_pixels) return spacing * factor;
    }
  }
}

}  // namespace

ChartLayout::ChartLayout(const ChartModel& model, const ChartZoom& zoom, QSize size,
                         const QFontMetrics& fm, char decimal_separator, const TimeZoom& time)
    : model_(&model),
      fm_(fm),
      decimal_separator_(decimal_separator),
      time_axis_(model.time_axis && model.rows > 0 && model.index),
      time_(time) {
  const bool charted = !model.series.empty();
  legend_ = charted && model.display_setting == kDisplayLegendAbove;
  const int top = legend_ ? fm.height() + kGap : kGap + 2;
  int left = kGap + 2;
  if (model.rows > 0) {
    const int estimate = size.height() - top - fm.height() - 3 * kGap;
    values_ = DataAxis(model, std::max(2, estimate / kMinTickPixels));
    left = ValueLabelWidth(fm, values_, decimal_separator) + kTickLength + kGap;
  }
  const int right = model.rows > 0 ? kToggleCorner : kGap + 2;
  const int width = std::max(1, size.width() - left - right);
  view_ = zoom;
  if (zoom.Rows() != model.rows) view_.Reset(model.rows);  // never, from the widget
  plot_ = QRect(left, top, width, 1);
  if (time_axis_) {
    time_first_ = model.index->RowAtOrAfter(time_.First());
    time_count_ = model.index->RowAtOrAfter(time_.First() + time_.Span()) - time_first_;
  }
  int bottom = kGap + 2;
  if (model.rows > 0 && !time_axis_) {
    PlaceRowLabels();
    const int label_width = fm.horizontalAdvance(kWidestRowLabel) + kGap;
    bottom = kTickLength + 2 + (vertical_labels_ ? label_width : fm.height()) + 2;
  } else if (time_axis_) {
    bottom = kTickLength + 2 + fm.height() + 2;
  }
  plot_.setHeight(std::max(1, size.height() - top - bottom));
}

// Labels placed automatically lie side by side. A fixed spacing is the model's for all rows:
// its labels read upwards where they do not fit side by side, and a multiple of it is taken
// where they would not fit even so. Zoomed in so far that fewer than two of its labels would be
// in view, the labels are placed automatically.
void ChartLayout::PlaceRowLabels() {
  const double row_pixels = RowPixels();
  const int label_width = fm_.horizontalAdvance(kWidestRowLabel) + kGap;
  const int fixed = std::max(1, model_->axis.spacing);
  if (model_->axis.automatic || Count() < 2 * fixed) {
    label_spacing_ = AutomaticSpacing(row_pixels, label_width);
    tick_spacing_ = row_pixels >= kTickLength ? 1 : label_spacing_;
    return;
  }
  tick_spacing_ = fixed;
  label_spacing_ = fixed;
  vertical_labels_ = fixed * row_pixels < label_width;
  if (!vertical_labels_) return;
  // Times have no descenders: read upwards, a label takes the ascent across, plus a pixel as
  // the tick positions are rounded.
  const int pitch = fm_.ascent() + 1;
  label_spacing_ = fixed * std::max(1, static_cast<int>(std::ceil(pitch / (fixed * row_pixels))));
}

double ChartLayout::RowPixels() const {
  // On the time axis rows stand where their times put them: bars per row stay narrow.
  if (time_axis_)
    return Count() > 0 ? std::min(5.0, static_cast<double>(plot_.width()) / Count()) : 5.0;
  return Count() > 0 ? static_cast<double>(plot_.width()) / Count() : plot_.width();
}

std::pair<int, int> ChartLayout::ColumnRows(int c) const {
  if (time_axis_) {
    const int width = plot_.width();
    return {model_->index->RowAtOrAfter(time_.ColumnStart(c, width)),
            model_->index->RowAtOrAfter(time_.ColumnStart(c + 1, width))};
  }
  const std::int64_t n = Count();
  const std::int64_t w = plot_.width();
  const auto begins = static_cast<int>((c * n + w - 1) / w);
  const auto end = static_cast<int>(((c + 1) * n + w - 1) / w);
  return {First() + std::min(begins, end - 1), First() + end};
}

double ChartLayout::RowX(int row) const {
  if (time_axis_) {
    return plot_.left() + time_.Column(model_->index->TimeOf(row), plot_.width()) + 0.5;
  }
  return plot_.left() + (row - First() + 0.5) * plot_.width() / Count();
}

double ChartLayout::ValueY(double v) const {
  const double clamped = std::clamp(v, values_.low, values_.high);
  return plot_.top() +
         (values_.high - clamped) / (values_.high - values_.low) * (plot_.height() - 1);
}

std::vector<ValueTick> ChartLayout::ValueTicks() const {
  std::vector<ValueTick> ticks;
  if (model_->rows == 0) return ticks;
  const int steps = static_cast<int>(std::lround((values_.high - values_.low) / values_.step));
  for (int i = 0; i <= steps; ++i) {
    double v = values_.low + i * values_.step;
    if (std::abs(v) < values_.step * 1e-6) v = 0;  // not "-0.00" from rounding
    ticks.push_back({static_cast<int>(std::round(ValueY(v))),
                     NumberText(v, values_.decimals, decimal_separator_)});
  }
  return ticks;
}

namespace {

// The rows from `first` to before `end` that are multiples of `spacing`.
std::vector<int> RowsEvery(int first, int end, int spacing) {
  std::vector<int> rows;
  for (int i = (first + spacing - 1) / spacing * spacing; i < end; i += spacing) rows.push_back(i);
  return rows;
}

}  // namespace

std::vector<int> ChartLayout::TickRows() const {
  return RowsEvery(First(), First() + Count(), tick_spacing_);
}

std::vector<double> ChartLayout::TickXs() const {
  std::vector<double> xs;
  if (time_axis_) {
    for (const RowLabel& label : TimeLabels()) xs.push_back(label.x);
    return xs;
  }
  for (int row : TickRows()) xs.push_back(std::round(RowX(row)));
  return xs;
}

std::optional<int> ChartLayout::RowAtColumn(int c) const {
  if (!time_axis_) return view_.RowAt(c, plot_.width());
  const auto [first, end] = ColumnRows(std::clamp(c, 0, plot_.width() - 1));
  if (first >= end) return std::nullopt;
  return first;
}

// As many labels as fit side by side, each centred on its tick.
std::vector<RowLabel> ChartLayout::TimeLabels() const {
  const int pitch = fm_.horizontalAdvance(kWidestTimeLabel) + 2 * kGap;
  const int width = plot_.width();
  std::vector<RowLabel> labels;
  for (TimeTick& tick :
       TimeTicks(time_.First(), time_.First() + time_.Span(), std::max(1, width / pitch))) {
    const double x = plot_.left() + time_.Column(tick.ms, width) + 0.5;
    QString text = QString::fromLatin1(tick.text);
    const int w = fm_.horizontalAdvance(text);
    // The toggles stand right of the plot: a label reaching under them is left out.
    if (x + w / 2.0 > plot_.right() + kGap) continue;
    labels.push_back({-1, std::round(x),
                      QRectF(std::round(x - w / 2.0), LabelTop(), w, fm_.height()),
                      std::move(text)});
  }
  return labels;
}

std::vector<RowLabel> ChartLayout::RowLabels() const {
  if (time_axis_) return TimeLabels();
  std::vector<RowLabel> labels;
  const int top = LabelTop();
  for (int row : RowsEvery(First(), First() + Count(), label_spacing_)) {
    QString text = QString::fromLatin1(model_->RowLabel(row));
    if (text.isEmpty()) continue;
    const int w = fm_.horizontalAdvance(text);
    const double x = std::round(RowX(row));
    // Read upwards, the top of the text faces left: its ascent lies left of the tick.
    const QRectF rect = vertical_labels_
                            ? QRectF(x - fm_.height() / 2.0, top, fm_.ascent(), w)
                            : QRectF(std::round(RowX(row) - w / 2.0), top, w, fm_.height());
    labels.push_back({row, x, rect, std::move(text)});
  }
  return labels;
}

}  // namespace zavaz3
