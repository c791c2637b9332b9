// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ChartZoom.h"

#include <algorithm>
#include <cstdint>

namespace zavaz3 {

void ChartZoom::Reset(int rows) {
  rows_ = std::max(0, rows);
  first_ = 0;
  count_ = rows_;
}

void ChartZoom::Resize(int rows) {
  if (!Zoomed()) return Reset(rows);
  rows_ = std::max(0, rows);
  count_ = std::min(count_, rows_);
  PanTo(first_);
}

int ChartZoom::RowAt(int offset, int width) const {
  if (count_ == 0 || width <= 0) return first_;
  const std::int64_t in_view = std::int64_t{offset} * count_ / width;
  return first_ + static_cast<int>(std::clamp<std::int64_t>(in_view, 0, count_ - 1));
}

// Zooming in never needs the clamp of PanTo: the row keeps its place, so the view moves right
// by at most the rows it loses.
void ChartZoom::ZoomAround(int offset, int width, int count) {
  if (width <= 0) return;
  const int row = RowAt(offset, width);
  count_ = std::clamp(count, std::min(kMinRows, rows_), rows_);
  const std::int64_t clamped_offset = std::clamp(offset, 0, width - 1);
  PanTo(row - static_cast<int>(clamped_offset * count_ / width));
}

void ChartZoom::PanTo(int first) {
  first_ = std::clamp(first, 0, rows_ - count_);
}

}  // namespace zavaz3
