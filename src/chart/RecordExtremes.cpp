// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/RecordExtremes.h"

#include <algorithm>
#include <array>

namespace zavaz3 {

namespace {

// Level L covers 64^(L+1) rows: level 0 blocks of 64 rows, level 1 blocks of 4096, level 2 blocks
// of 262144.
std::int64_t BlockRows(int level) {
  return std::int64_t{1} << (RecordExtremes::kShift * (level + 1));
}

}  // namespace

void RecordExtremes::Update(const RecordStore& records) {
  // A different store, a new generation, or fewer records than are indexed means the old index no
  // longer matches, so it is dropped and every record is read again.
  if (records_ != &records || generation_ != records.Generation() || records.Count() < rows_) {
    records_ = &records;
    generation_ = records.Generation();
    rows_ = 0;
    levels_.clear();
    block_time_.clear();
    first_time_.reset();
  }
  const int old = rows_;
  rows_ = records.Count();
  // No new rows: the index is already current.
  if (rows_ == old) return;

  const int time_blocks = (rows_ + kBlock - 1) / kBlock;
  block_time_.resize(time_blocks);
  // The block holding row `old` may have been partial, so it is redone with its new rows. For
  // example, with old = 100, block 1 (rows 64 to 127) is redone.
  for (int b = old / kBlock; b < time_blocks; ++b) {
    // Starting from the previous block's time makes block_time_ a running maximum that never
    // decreases, which the bisection in RowAtOrAfter relies on.
    std::int64_t t = b > 0 ? block_time_[b - 1] : kNone;
    for (int row = b * kBlock; row < std::min(rows_, (b + 1) * kBlock); ++row) {
      const std::optional<std::int64_t> ms = records.TimeMs(row + 1);
      if (!ms) continue;
      // The first time met in row order; later appends never change it.
      if (!first_time_) first_time_ = *ms;
      t = std::max(t, *ms);
    }
    block_time_[b] = t;
  }

  // Levels are built from the bottom up, each from the one below, until one block covers all rows.
  // For 5000 rows: 79 blocks at level 0, 2 at level 1, 1 at level 2, then stop.
  for (int level = 0;; ++level) {
    const std::int64_t size = BlockRows(level);
    const auto blocks = static_cast<int>((rows_ + size - 1) / size);
    if (level == static_cast<int>(levels_.size())) levels_.emplace_back();
    levels_[level].resize(static_cast<std::size_t>(blocks) * kParameterCount * 2);
    // Blocks before the one holding row `old` are complete and keep their values. Level L - 1 is
    // already current when level L reads it.
    for (auto b = static_cast<int>(old / size); b < blocks; ++b) BlockSet(level, b);
    if (blocks <= 1) break;
  }
}

void RecordExtremes::BlockSet(int level, int block) {
  std::array<Extremes, kParameterCount> e;
  // Level 0 reads up to 64 records directly. Higher levels merge up to 64 blocks of the level
  // below, and the last block may have fewer.
  if (level == 0) {
    const int end = std::min(rows_, (block + 1) * kBlock);
    std::array<double, kParameterCount> values;
    for (int row = block * kBlock; row < end; ++row) {
      records_->ValuesRead(row + 1, values);
      for (int k = 0; k < kParameterCount; ++k) e[k].Add(values[k]);
    }
  } else {
    const std::vector<double>& below = levels_[level - 1];
    // Each block below holds a low and a high for every parameter, so its count is size /
    // (kParameterCount * 2).
    const int children = static_cast<int>(below.size() / (kParameterCount * 2));
    const int end = std::min(children, (block + 1) * kBlock);
    for (int child = block * kBlock; child < end; ++child) {
      for (int k = 0; k < kParameterCount; ++k) {
        e[k].Add(Extremes{below[At(child, k)], below[At(child, k) + 1]});
      }
    }
  }
  std::vector<double>& here = levels_[level];
  for (int k = 0; k < kParameterCount; ++k) {
    here[At(block, k)] = e[k].low;
    here[At(block, k) + 1] = e[k].high;
  }
}

// Greedy from the first row: the largest whole block that starts there and ends by `end`, else
// the row itself. At most 63 rows or blocks of each size on either side.
Extremes RecordExtremes::Range(int k, int first, int end) const {
  Extremes e;
  end = std::min(end, rows_);
  for (std::int64_t i = std::max(first, 0); i < end;) {
    bool whole = false;
    // The largest level is tried first. A block is taken only when i is a multiple of its size and
    // the block ends by `end`. With first = 70 and end = 200: rows 70 to 127 are read singly, then
    // block 128 to 191, then rows 192 to 199.
    for (int level = static_cast<int>(levels_.size()) - 1; level >= 0; --level) {
      const std::int64_t size = BlockRows(level);
      if (i % size != 0 || i + size > end) continue;
      const auto at = At(static_cast<int>(i / size), k);
      e.Add(Extremes{levels_[level][at], levels_[level][at + 1]});
      i += size;
      whole = true;
      break;
    }
    // The pre-increment passes i + 1, the record of row i, and steps past that row at once.
    if (!whole) e.Add(records_->Value(static_cast<int>(++i), k));
  }
  return e;
}

// Starts from the time at the end of the previous block and scans the row's own block up to the
// row, so it reads at most 64 records.
std::int64_t RecordExtremes::TimeOf(int row) const {
  if (!first_time_ || rows_ == 0) return 0;
  row = std::clamp(row, 0, rows_ - 1);
  const int block = row / kBlock;
  std::int64_t t = block > 0 ? block_time_[block - 1] : kNone;
  for (int r = block * kBlock; r <= row; ++r) {
    if (const std::optional<std::int64_t> ms = records_->TimeMs(r + 1)) t = std::max(t, *ms);
  }
  // No time yet up to this row: the row stands at the first time of all.
  return t == kNone ? *first_time_ : t;
}

int RecordExtremes::RowAtOrAfter(std::int64_t ms) const {
  // Without any time, every row counts as time 0.
  if (!first_time_) return ms <= 0 ? 0 : rows_;
  const auto block_end = [this](std::int64_t t) { return t == kNone ? *first_time_ : t; };
  // Finds the first block whose end time reaches ms. kNone is read as first_time_, as TimeOf reads
  // it.
  const auto found = std::partition_point(block_time_.begin(), block_time_.end(),
                                          [&](std::int64_t t) { return block_end(t) < ms; });
  if (found == block_time_.end()) return rows_;
  const auto block = static_cast<int>(found - block_time_.begin());
  std::int64_t t = block > 0 ? block_time_[block - 1] : kNone;
  const int end = std::min(rows_, (block + 1) * kBlock);
  // Scans that block with the same running maximum and returns the first row whose time reaches
  // ms.
  for (int row = block * kBlock; row < end; ++row) {
    if (const std::optional<std::int64_t> at = records_->TimeMs(row + 1)) t = std::max(t, *at);
    if (block_end(t) >= ms) return row;
  }
  return end;
}

}  // namespace zavaz3
