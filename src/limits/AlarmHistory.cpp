// SPDX-License-Identifier: GPL-3.0-or-later
#include "limits/AlarmHistory.h"

#include <algorithm>

namespace zavaz3 {

AlarmHistory::AlarmHistory(LimitsTable limits) : limits_(std::move(limits)) {}

AlarmHistory::CatchUpResult AlarmHistory::CatchUp(const RecordStore& records) {
  CatchUpResult result;
  // The store is kept so that Event can read the times and values of changes later.
  records_ = &records;
  // A reset of the store (a new load) starts the history again, however many records follow.
  if (records.Generation() != generation_ || records.Count() < Evaluated()) {
    generation_ = records.Generation();
    result.restarted = true;
    levels_.clear();
    block_highest_.clear();
    changes_.clear();
    // Resetting the watch drops its running counts, so a run of readings outside limits does not
    // carry into the new history.
    watch_.Reset();
  }
  const std::size_t before = changes_.size();
  std::array<double, kParameterCount> values;
  // Evaluation resumes after the last evaluated record, so each record is judged once, in order.
  for (int n = Evaluated() + 1; n <= records.Count(); ++n) {
    // A block slot opens at records 1, 257, 513 and so on.
    if ((n - 1) % kBlock == 0) block_highest_.emplace_back();
    // Most records leave every level ok: known from their raw values, they are not scaled.
    const RawValues* raw = records.RawRead(n);
    // A quiet record is stored as all ok and leaves its block's highest levels as they are.
    if (raw != nullptr && watch_.Quiet(*raw)) {
      levels_.emplace_back();
      continue;
    }
    records.ValuesRead(n, values);
    made_.clear();
    const RecordLevels levels = watch_.Evaluate(values, n, made_);
    levels_.push_back(levels);
    if (levels.Any()) {
      RecordLevels& highest = block_highest_.back();
      for (int k = 0; k < kParameterCount; ++k) {
        if (levels.Of(k) > highest.Of(k)) highest.Set(k, levels.Of(k));
      }
    }
    for (const AlarmEvent& event : made_) {
      changes_.push_back({n, static_cast<std::uint8_t>(event.parameter), event.level});
    }
  }
  result.new_events = changes_.size() - before;
  return result;
}

AlarmEvent AlarmHistory::Event(std::size_t i) const {
  const Change& change = changes_[i];
  AlarmEvent event;
  event.record = change.record;
  event.parameter = change.parameter;
  event.level = change.level;
  // The value and time come from the store at call time, not from the evaluation.
  event.value = records_->Value(change.record, change.parameter);
  records_->TimestampAppend(change.record, event.time);
  return event;
}

RecordLevels AlarmHistory::Levels(int n) const {
  return n >= 1 && n <= Evaluated() ? levels_[n - 1] : RecordLevels{};
}

std::optional<AlarmHistory::Worst> AlarmHistory::WorstOf(int first, int last, int k) const {
  Worst worst;
  last = std::min(last, Evaluated());
  // The scan stops at Critical, since no higher level exists.
  for (int n = std::max(first, 1); n <= last && worst.level != AlarmLevel::Critical;) {
    // A whole block whose records are no higher than the worst so far is passed over.
    const bool block_start = (n - 1) % kBlock == 0;
    // Only whole blocks inside the range are skipped: for records 1..600, blocks 1..256 and
    // 257..512 may be skipped, and 513..600 are read one by one. The strict comparison below keeps
    // the first record at the highest level.
    if (block_start && n + kBlock - 1 <= last &&
        block_highest_[(n - 1) / kBlock].Of(k) <= worst.level) {
      n += kBlock;
      continue;
    }
    const AlarmLevel level = levels_[n - 1].Of(k);
    if (level > worst.level) worst = {n, level};
    ++n;
  }
  if (worst.level == AlarmLevel::Ok) return std::nullopt;
  return worst;
}

std::optional<int> AlarmHistory::NextInAlarm(int n, int direction) const {
  // Record n itself is never returned, and the search stops at record 1 or at the last evaluated
  // record.
  for (int m = n + direction; m >= 1 && m <= Evaluated(); m += direction) {
    if (levels_[m - 1].Any()) return m;
  }
  return std::nullopt;
}

}  // namespace zavaz3
