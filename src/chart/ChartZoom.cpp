// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/ChartZoom.h"

#include <algorithm>
#include <cstdint>

namespace zavaz3 {
namespace {

// Row i of a view of `count` rows spans [i, i + 1) * width / count. A pixel column draws the
// rows that begin in it, or the row begun before it when none does: the first of them is the
// row under it.
int RowInView(int offset, int width, int count) {
  const std::int64_t left = std::clamp(offset, 0, width - 1);
  const std::int64_t begins_in = (left * count + width - 1) / width;
  const std::int64_t begun_before_end = ((left + 1) * count + width - 1) / width - 1;
  return static_cast<int>(std::min(begins_in, begun_before_end));
}

}  // namespace

void ChartZoom::Reset(int rows) {
  rows_ = std::max(0, rows);
  first_ = 0;
  count_ = rows_;
}

void ChartZoom::Resize(int rows) {
  if (!Zoomed()) return Reset(rows);
  const bool at_the_end = first_ + count_ == rows_;
  rows_ = std::max(0, rows);
  count_ = std::min(count_, rows_);
  PanTo(at_the_end ? rows_ - count_ : first_);
}

int ChartZoom::RowAt(int offset, int width) const {
  if (count_ == 0 || width <= 0) return first_;
  return first_ + RowInView(offset, width, count_);
}

// Zooming in never needs the clamp of PanTo: the row keeps its place, so the view moves right
// by at most the rows it loses.
void ChartZoom::ZoomAround(int offset, int width, int count) {
  if (rows_ == 0 || width <= 0) return;
  const int row = RowAt(offset, width);
  count_ = std::clamp(count, std::min(kMinRows, rows_), rows_);
  PanTo(row - RowInView(offset, width, count_));
}

void ChartZoom::PanTo(int first) {
  first_ = std::clamp(first, 0, rows_ - count_);
}

}  // namespace zavaz3
