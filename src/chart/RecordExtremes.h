// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "core/RecordStore.h"

namespace zavaz3 {

// The smallest and largest value of a run of records; low > high when the run holds none.
struct Extremes {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  bool Empty() const { return low > high; }
  void Add(double v) {
    if (v < low) low = v;
    if (v > high) high = v;
  }
  void Add(const Extremes& e) {
    if (e.low < low) low = e.low;
    if (e.high > high) high = e.high;
  }
};

// An index of the records for the chart: per block of 64 records, of 64 such blocks and so on,
// the extremes of every parameter, so that the true extremes of any run of rows come from a few
// hundred reads at most, whatever its length; and the time of each block's end, so that the row
// at a time is found by bisection. Rows count from 0 (row i is record i + 1).
//
// Times: a record without a time (no timestamp, or a text that is no time) and one whose time
// runs back before an earlier record's stands at the latest time before it, or at the first time
// of all when none came before; the rows' times thus never decrease.
class RecordExtremes {
 public:
  static constexpr int kShift = 6;
  static constexpr int kBlock = 1 << kShift;

  // Brings the index to records 1..Count() of the store: only records added since the last
  // update are read, unless the store was reset since, and every record after a reset.
  void Update(const RecordStore& records);

  int Rows() const { return rows_; }
  const RecordStore* Records() const { return records_; }

  // Of parameter k over rows [first, end).
  Extremes Range(int k, int first, int end) const;

  // Whether any row has a time; the times below are 0 without one.
  bool Timed() const { return first_time_.has_value(); }
  std::int64_t TimeOf(int row) const;
  // The first row whose time is at or after ms; Rows() when none is.
  int RowAtOrAfter(std::int64_t ms) const;
  std::int64_t FirstTime() const { return Timed() ? TimeOf(0) : 0; }
  std::int64_t LastTime() const { return Timed() && rows_ > 0 ? TimeOf(rows_ - 1) : 0; }

 private:
  // levels_[L] holds per block of 64^(L+1) rows, per parameter, low and high.
  std::size_t At(int block, int k) const {
    return (static_cast<std::size_t>(block) * kParameterCount + k) * 2;
  }
  void BlockSet(int level, int block);

  const RecordStore* records_ = nullptr;
  std::uint64_t generation_ = 0;
  int rows_ = 0;
  std::vector<std::vector<double>> levels_;
  // The latest time up to the end of each block of 64 rows; kNone while none came.
  static constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();
  std::vector<std::int64_t> block_time_;
  std::optional<std::int64_t> first_time_;
};

}  // namespace zavaz3
