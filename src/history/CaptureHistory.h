// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "history/CaptureCache.h"
#include "history/RangeRecords.h"
#include "history/SeriesBins.h"
#include "limits/AlarmWatch.h"
#include "limits/Limits.h"

namespace zavaz3 {

// A parameter's series over a range, and the captures that could not be read for it.
struct HistorySeries {
  std::vector<SeriesColumn> columns;
  std::vector<HistoryFailure> failures;
};

// A change of alarm level among the records of a range: `event.record` is the record's number
// among them (the first is 1), `event.time` its timestamp text; `ms` its time.
struct HistoryAlarm {
  AlarmEvent event;
  std::int64_t ms = 0;
};

struct HistoryAlarms {
  std::vector<HistoryAlarm> alarms;
  std::vector<HistoryFailure> failures;
};

// What became of a text written out piece by piece.
struct HistoryText {
  bool complete = true;  // false: the sink stopped it
  std::vector<HistoryFailure> failures;
};

// Takes the next piece of a text; false stops the writing.
using TextSink = std::function<bool(std::string_view piece)>;

// The records kept in the daily capture files of a folder (<yyyy-MM-dd>_<label>.kss), answered
// by time range. It only reads the files, which another thread of the program may be appending
// to: a file that grew is read on from where it was left, one replaced or shortened from its
// start. Captures are decoded when first asked for and kept, the least recently used given up
// once they take more than the budget. A range looks in the files of the days it touches and of
// the day on each side. Each file is read on its own, as `zavaz3 kiss` reads one file: records
// before its first timestamp frame have no time and lie in no range. One call at a time runs;
// others wait for it.
class CaptureHistory {
 public:
  static constexpr std::size_t kDefaultBudget = std::size_t{128} << 20;

  // `threads`: how many decode the captures not yet read (at least one, the caller's).
  explicit CaptureHistory(std::filesystem::path folder, std::size_t budget_bytes = kDefaultBudget,
                          int threads = 2);

  // Parameter k's records with from_ms <= time < to_ms in at most `points` columns of equal
  // width (see SeriesBins); only the columns that hold records, in time order.
  HistorySeries Series(int parameter, std::int64_t from_ms, std::int64_t to_ms, int points);

  // The time of the oldest record: the earliest of the first day whose files hold a record with
  // a time; nothing when there is none.
  std::optional<std::int64_t> Oldest();

  // The CSV `zavaz3 kiss --csv` writes of the range's records: its header, then the rows of the
  // files in the order `zavaz3 kiss` reads them, each file's in the order of its frames, handed
  // to the sink in pieces.
  HistoryText RecordsCsv(std::int64_t from_ms, std::int64_t to_ms, char decimal_separator,
                         const TextSink& sink);

  // The changes of alarm level `--alarms` tells when the range's records, in the order of the
  // CSV, are checked against the limits from the first on.
  HistoryAlarms Alarms(std::int64_t from_ms, std::int64_t to_ms, const LimitsTable& limits);

  // The memory the kept captures take, at most the budget.
  std::size_t CachedBytes() const { return cache_.Bytes(); }

 private:
  std::vector<std::filesystem::path> PathsAround(std::int64_t from_ms, std::int64_t to_ms) const;

  std::filesystem::path folder_;
  int threads_;
  std::mutex calls_;
  CaptureCache cache_;
};

}  // namespace zavaz3
