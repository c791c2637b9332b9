// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/RangeRecords.h"

#include "core/DisplayHooks.h"
#include "core/SessionState.h"
#include "sources/FileLoad.h"

namespace zavaz3 {

namespace {

// A megabyte a step: a day's capture in one or two, the store's records handed on after each.
constexpr std::size_t kRangePieceSize = 1 << 20;

// Reads one file; false when `take` stopped the reading.
bool FileRangeRead(SessionState& state, const LoadInput& file, std::int64_t from_ms,
                   std::int64_t to_ms, const RangeRecordsTake& take, const InputOpener& open,
                   std::vector<HistoryFailure>& failures) {
  NullDisplayHooks hooks;
  LoadOptions options;
  options.line_ends = LineEnds::Keep;
  options.open = open;
  options.piece_size = kRangePieceSize;
  FileLoad load(state, hooks, {file}, std::move(options));
  std::vector<int> numbers;
  bool going = true;
  while (going && !load.Done()) {
    const LoadStep step = load.Step();
    if (step.failure) failures.push_back({step.failure->path, step.failure->reason});
    numbers.clear();
    for (int n = 1; n <= state.records.Count(); ++n) {
      const std::optional<std::int64_t> t = state.records.TimeMs(n);
      if (t && *t >= from_ms && *t < to_ms) numbers.push_back(n);
    }
    if (!numbers.empty()) going = take(state.records, numbers);
    // The slots are written again by the next step.
    state.records.ResetCount();
  }
  return going;
}

}  // namespace

std::vector<HistoryFailure> RangeRecordsRead(const std::vector<LoadInput>& files,
                                             std::int64_t from_ms, std::int64_t to_ms,
                                             const RangeRecordsTake& take,
                                             const InputOpener& open) {
  std::vector<HistoryFailure> failures;
  SessionState state;
  state.picture_path.clear();  // image blocks are no records: no picture is written
  state.records.SetLimit(RecordStore::kNoLimit);
  for (const LoadInput& file : files) {
    if (!FileRangeRead(state, file, from_ms, to_ms, take, open, failures)) break;
  }
  return failures;
}

}  // namespace zavaz3
