// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "history/CaptureColumns.h"

namespace zavaz3 {

// One column of a series: the records of a stretch of time summed up.
struct SeriesColumn {
  std::int64_t ms = 0;  // the time of its first record
  double min = 0;       // in engineering units, as the record store gives a value
  double max = 0;
  std::int64_t count = 0;
};

// The columns of one parameter's series over [from_ms, to_ms), gathered capture by capture: column
// i covers [from + i*w, from + (i+1)*w) with w = ceil((to - from) / points). Gatherings of parts
// of the captures merge into the gathering of all of them, in any order.
class SeriesBins {
 public:
  SeriesBins(int parameter, std::int64_t from_ms, std::int64_t to_ms, int points);

  // Adds the capture's records that lie in the range.
  void Add(const CaptureColumns& records);
  void Merge(const SeriesBins& other);
  // The columns that hold records, in time order.
  std::vector<SeriesColumn> Columns() const;

 private:
  struct Bin {
    std::int64_t first = kNoTime;
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::int64_t count = 0;
  };
  template <class RawAt>
  void AddRecords(const CaptureColumns& records, RawAt raw_at);
  void Put(std::size_t column, std::int64_t t, std::int32_t raw) {
    Bin& bin = bins_[column];
    if (bin.count == 0) {
      bin = {t, raw, raw, 1};
      return;
    }
    bin.first = t < bin.first ? t : bin.first;
    bin.min = raw < bin.min ? raw : bin.min;
    bin.max = raw > bin.max ? raw : bin.max;
    ++bin.count;
  }

  int parameter_;
  std::int64_t from_;
  std::int64_t to_;
  std::uint64_t width_ = 1;
  std::vector<Bin> bins_;
};

}  // namespace zavaz3
