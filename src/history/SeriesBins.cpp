// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/SeriesBins.h"

#include <algorithm>

namespace zavaz3 {

namespace {

// A column's least and greatest value are those of its least and greatest raw value.
constexpr bool ScalesArePositive() {
  // Runs at compile time over every entry of kParameters: a zero or negative scale, or a NaN
  // (which fails p.scale > 0), makes the static_assert below stop the build.
  for (const ParameterSpec& p : kParameters) {
    if (!(p.scale > 0)) return false;
  }
  return true;
}
static_assert(ScalesArePositive(), "a value grows with its raw value");

}  // namespace

SeriesBins::SeriesBins(int parameter, std::int64_t from_ms, std::int64_t to_ms, int points)
    : parameter_(parameter), from_(from_ms), to_(to_ms) {
  // A request that cannot be answered leaves bins_ empty and to_ equal to from_, so Add returns at
  // once and Columns gives none; to_ms equal to from_ms counts as such a range too.
  if (to_ms <= from_ms || points < 1 || parameter < 0 || parameter >= kParameterCount) {
    to_ = from_;  // an empty range
    return;
  }
  // Differences of times in unsigned arithmetic: the range may be wider than a signed number.
  const std::uint64_t span =
      static_cast<std::uint64_t>(to_ms) - static_cast<std::uint64_t>(from_ms);
  const auto n = static_cast<std::uint64_t>(points);
  // Width is rounded up so that `points` columns always reach to_: a span of 1000 ms over 3 points
  // gives width 334.
  width_ = span / n + (span % n != 0 ? 1 : 0);
  // The count is taken again from the rounded width and may come out below `points`: span 10 over
  // 6 points gives width 2 and only 5 columns, while 1000 over 3 gives 3.
  bins_.resize(static_cast<std::size_t>(span / width_ + (span % width_ != 0 ? 1 : 0)));
}

template <class RawAt>
void SeriesBins::AddRecords(const CaptureColumns& records, RawAt raw_at) {
  const std::vector<std::int64_t>& times = records.Times();
  const auto offset = [this](std::int64_t t) {
    // Unsigned like the span in the constructor, so the offset of any t >= from_ is right even
    // when the range is wider than int64 can hold.
    return static_cast<std::uint64_t>(t) - static_cast<std::uint64_t>(from_);
  };
  // Captures out of time order are scanned whole, each record tested against the range and given
  // its column by its own division.
  if (!records.InTimeOrder()) {
    for (std::size_t i = 0; i < times.size(); ++i) {
      const std::int64_t t = times[i];
      if (t == kNoTime || t < from_ || t >= to_) continue;
      Put(static_cast<std::size_t>(offset(t) / width_), t, raw_at(i));
    }
    return;
  }
  // In time order: the range found by halving, and a division only where a column starts.
  const auto first = std::lower_bound(times.begin(), times.end(), from_);
  const auto last = std::lower_bound(first, times.end(), to_);
  std::size_t column = 0;
  // Starting at 0 makes the first record in range always find its column.
  std::uint64_t column_end = 0;  // the offset where the current column ends
  for (auto it = first; it != last; ++it) {
    const std::int64_t t = *it;
    const std::uint64_t at = offset(t);
    // With width 100, offsets 5, 40 and 130 give column 0 (end 100) for the first two and column 1
    // (end 200) for the third, with only two divisions.
    if (at >= column_end) {
      column = static_cast<std::size_t>(at / width_);
      column_end = (at / width_ + 1) * width_;
    }
    Put(column, t, raw_at(static_cast<std::size_t>(it - times.begin())));
  }
}

void SeriesBins::Add(const CaptureColumns& records) {
  // Rejects a capture that cannot touch [from_, to_) by its Earliest and Latest alone, and any
  // capture once the range was found empty.
  if (bins_.empty() || records.Count() == 0 || records.Latest() == kNoTime ||
      records.Latest() < from_ || records.Earliest() >= to_) {
    return;
  }
  const int k = parameter_;
  // Fields wider than two bytes come from the 32-bit Wide column; S8 and S16BE are stored in 16
  // bits and sign-extended through int16_t, the other readers taken unsigned.
  if (FieldWidth(kParameters[k].reader) > 2) {
    const std::int32_t* wide = records.Wide(k).data();
    AddRecords(records, [wide](std::size_t i) { return wide[i]; });
  } else if (kParameters[k].reader == FieldReader::S8 ||
             kParameters[k].reader == FieldReader::S16BE) {
    const std::uint16_t* narrow = records.Narrow(k).data();
    AddRecords(records, [narrow](std::size_t i) {
      // A stored 0xFFFF gives -1 here and 65535 in the branch below.
      return std::int32_t{static_cast<std::int16_t>(narrow[i])};
    });
  } else {
    const std::uint16_t* narrow = records.Narrow(k).data();
    AddRecords(records, [narrow](std::size_t i) { return std::int32_t{narrow[i]}; });
  }
}

// Bins pair by index, so the result means something only when both sides were built with the same
// range and points; bins past the shorter side are left out.
void SeriesBins::Merge(const SeriesBins& other) {
  for (std::size_t i = 0; i < bins_.size() && i < other.bins_.size(); ++i) {
    const Bin& theirs = other.bins_[i];
    if (theirs.count == 0) continue;
    Bin& bin = bins_[i];
    if (bin.count == 0) {
      bin = theirs;
      continue;
    }
    // The earlier first time and the wider extremes win, so merging in any order gives the same
    // bins.
    bin.first = std::min(bin.first, theirs.first);
    bin.min = std::min(bin.min, theirs.min);
    bin.max = std::max(bin.max, theirs.max);
    bin.count += theirs.count;
  }
}

// Scaling is done once per column, on the raw extremes; empty bins are skipped, so a column's
// place in the result is not its bin index.
std::vector<SeriesColumn> SeriesBins::Columns() const {
  std::vector<SeriesColumn> columns;
  for (const Bin& bin : bins_) {
    if (bin.count == 0) continue;
    columns.push_back(
        {bin.first, ScaledValue(parameter_, bin.min), ScaledValue(parameter_, bin.max), bin.count});
  }
  return columns;
}

}  // namespace zavaz3
