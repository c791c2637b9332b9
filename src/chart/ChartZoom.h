// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace zavaz3 {

// The rows of the history chart in view: `count` rows from row `first` (0-based) of `rows`.
// Zooming and panning move whole rows, so a row always spans the same pixels as its neighbours
// and the row under a pixel is plain integer arithmetic, shared by drawing and the tool tip.
class ChartZoom {
 public:
  // The fewest rows a zoom shows; a chart of fewer rows is never zoomed.
  static constexpr int kMinRows = 5;

  int Rows() const { return rows_; }
  int First() const { return first_; }
  int Count() const { return count_; }
  bool Zoomed() const { return count_ < rows_; }

  // All rows of a chart of `rows` rows.
  void Reset(int rows);
  // The same chart with `rows` rows now: a view of all rows takes the new rows in; a zoom that
  // showed the last row moves on to show the new last rows (records arriving live), any other
  // zoom stays where it is (within the rows).
  void Resize(int rows);

  // The row under pixel `offset` of a plot `width` pixels wide.
  int RowAt(int offset, int width) const;

  // Shows `count` rows (kept within kMinRows and all rows) so that the row under pixel `offset`
  // stays under it. Zooming out at an end of the data may move it, as the view stays within.
  void ZoomAround(int offset, int width, int count);

  // Shows the rows from `first`, kept within the data.
  void PanTo(int first);

 private:
  int rows_ = 0;
  int first_ = 0;
  int count_ = 0;
};

}  // namespace zavaz3
