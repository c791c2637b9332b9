// SPDX-License-Identifier: GPL-3.0-or-later
#include "limits/AlarmHistory.h"

namespace zavaz3 {

AlarmHistory::AlarmHistory(LimitsTable limits) : limits_(std::move(limits)) {}

AlarmHistory::CatchUpResult AlarmHistory::CatchUp(const RecordStore& records) {
  CatchUpResult result;
  // A reset of the store (a new load) starts the history again, however many records follow.
  if (records.Generation() != generation_ || records.Count() < Evaluated()) {
    generation_ = records.Generation();
    result.restarted = true;
    levels_.clear();
    events_.clear();
    watch_.Reset();
  }
  const std::size_t before = events_.size();
  std::array<double, kParameterCount> values;
  for (int n = Evaluated() + 1; n <= records.Count(); ++n) {
    records.ValuesRead(n, values);
    const std::size_t made = events_.size();
    levels_.push_back(watch_.Evaluate(values, n, events_));
    for (std::size_t e = made; e < events_.size(); ++e) records.TimestampAppend(n, events_[e].time);
  }
  result.new_events = events_.size() - before;
  return result;
}

RecordLevels AlarmHistory::Levels(int n) const {
  return n >= 1 && n <= Evaluated() ? levels_[n - 1] : RecordLevels{};
}

std::optional<int> AlarmHistory::NextInAlarm(int n, int direction) const {
  for (int m = n + direction; m >= 1 && m <= Evaluated(); m += direction) {
    if (levels_[m - 1].Any()) return m;
  }
  return std::nullopt;
}

}  // namespace zavaz3
