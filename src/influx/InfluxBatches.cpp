// SPDX-License-Identifier: GPL-3.0-or-later
#include "influx/InfluxBatches.h"

#include <algorithm>
#include <string_view>

namespace zavaz3 {

namespace {

// The length of the first `lines` lines of `text` (each ending in "\n").
std::size_t LinesLength(std::string_view text, std::size_t lines) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < lines; ++i) end = text.find('\n', end) + 1;
  return end;
}

}  // namespace

InfluxBatches::InfluxBatches(const RecordStore& records, int last_record, const LimitsTable& limits,
                             InfluxSource source, std::size_t batch_lines)
    : records_(records),
      last_record_(last_record),
      limits_(limits),
      with_alarms_(!limits.Empty()),
      source_(source),
      batch_lines_(std::max<std::size_t>(batch_lines, 1)),
      watch_(limits) {}

std::size_t InfluxBatches::RecordLines(int n, std::string& out) {
  records_.SlotRead(n, record_);
  events_.clear();
  // The levels follow every record, also one left out for want of a time, as the alarm CSV does.
  if (with_alarms_) {
    const RawValues* raw = records_.RawRead(n);
    if (raw == nullptr || !watch_.Quiet(*raw)) watch_.Evaluate(record_.values, n, events_);
  }
  if (record_.source_call != station_call_ || record_.observer != station_observer_) {
    station_call_ = record_.source_call;
    station_observer_ = record_.observer;
    station_ = InfluxStation(record_.observer, record_.source_call);
  }
  const std::optional<std::int64_t> ms = records_.TimeMs(n);
  if (!ms || !lines_.RecordAppend(out, *ms, record_.values, source_, station_)) {
    ++left_out_;
    return 0;
  }
  std::size_t added = 1;
  for (const AlarmEvent& event : events_) {
    added += lines_.AlarmAppend(out, *ms, event, limits_, source_, station_) ? 1 : 0;
  }
  return added;
}

void InfluxBatches::CarryTake(InfluxBatch& batch, std::size_t lines) {
  const std::size_t taken = std::min(lines, carry_lines_);
  const std::size_t length = LinesLength(carry_, taken);
  batch.text.append(carry_, 0, length);
  carry_.erase(0, length);
  carry_lines_ -= taken;
  batch.lines += taken;
  batch.first_record = carry_record_;
  batch.last_record = carry_record_;
}

std::optional<InfluxBatch> InfluxBatches::Next() {
  InfluxBatch batch;
  // Room for a batch as large as the largest so far: growing it by doubling copied it twice.
  batch.text.reserve(largest_);
  if (carry_lines_ > 0) CarryTake(batch, batch_lines_);
  while (batch.lines < batch_lines_ && next_record_ <= last_record_) {
    const int n = next_record_++;
    const std::size_t start = batch.text.size();
    const std::size_t added = RecordLines(n, batch.text);
    if (added == 0) continue;
    if (batch.first_record == 0) batch.first_record = n;
    batch.last_record = n;
    batch.lines += added;
    if (batch.lines <= batch_lines_) continue;
    // The record's lines beyond the batch wait for the next one.
    const std::size_t kept = added - (batch.lines - batch_lines_);
    const std::size_t cut = start + LinesLength(std::string_view(batch.text).substr(start), kept);
    carry_.assign(batch.text, cut);
    carry_lines_ = added - kept;
    carry_record_ = n;
    batch.text.resize(cut);
    batch.lines = batch_lines_;
  }
  if (batch.lines == 0) return std::nullopt;
  largest_ = std::max(largest_, batch.text.size());
  return batch;
}

}  // namespace zavaz3
