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

// Where records are kept: the daily KISS capture files of a folder (<yyyy-MM-dd>_<label>.kss),
// or one SatNOGS export, as a run that polls SatNOGS DB keeps it.
struct HistorySource {
  enum class Kind : std::uint8_t { DailyCaptures, SatnogsExport };
  Kind kind = Kind::DailyCaptures;
  std::filesystem::path path;  // the folder, or the export

  static HistorySource Captures(std::filesystem::path folder) {
    return {Kind::DailyCaptures, std::move(folder)};
  }
  static HistorySource Export(std::filesystem::path file) {
    return {Kind::SatnogsExport, std::move(file)};
  }
};

// The records kept in the files of its sources, answered by time range. It only reads the files,
// which another thread of the program may be appending to or renaming a new one over: a daily
// capture that grew is read on from where it was left, one replaced or shortened from its start;
// an export that changed is read again whole. Files are decoded when first asked for and kept,
// the least recently used given up once they take more than the budget. A range looks in the
// daily captures of the days it touches and of the day on each side, and in the whole export.
// Each file is read on its own, as `zavaz3 kiss` reads one capture (records before its first
// timestamp frame have no time and lie in no range) or `zavaz3 satnogs` one export (a frame
// heard by several stations counts once; the oldest line first; the export's times, UTC). The
// sources are read in the order given. One call at a time runs; others wait for it.
class CaptureHistory {
 public:
  static constexpr std::size_t kDefaultBudget = std::size_t{128} << 20;

  // `threads`: how many decode the files not yet read (at least one, the caller's).
  explicit CaptureHistory(std::vector<HistorySource> sources,
                          std::size_t budget_bytes = kDefaultBudget, int threads = 2);
  // The daily captures of the folder.
  explicit CaptureHistory(std::filesystem::path folder, std::size_t budget_bytes = kDefaultBudget,
                          int threads = 2)
      : CaptureHistory(std::vector{HistorySource::Captures(std::move(folder))}, budget_bytes,
                       threads) {}

  // Parameter k's records with from_ms <= time < to_ms in at most `points` columns of equal
  // width (see SeriesBins); only the columns that hold records, in time order.
  HistorySeries Series(int parameter, std::int64_t from_ms, std::int64_t to_ms, int points);

  // The time of the oldest record: of daily captures, the earliest of the first day whose files
  // hold a record with a time; of an export, its earliest record; the earliest of the sources.
  // Nothing when there is none.
  std::optional<std::int64_t> Oldest();

  // The CSV `zavaz3 kiss --csv` (or `zavaz3 satnogs --csv`) writes of the range's records: its
  // header, then the rows of the files in the order the command reads them, each file's in the
  // order of its records, handed to the sink in pieces.
  HistoryText RecordsCsv(std::int64_t from_ms, std::int64_t to_ms, char decimal_separator,
                         const TextSink& sink);

  // The changes of alarm level `--alarms` tells when the range's records, in the order of the
  // CSV, are checked against the limits from the first on.
  HistoryAlarms Alarms(std::int64_t from_ms, std::int64_t to_ms, const LimitsTable& limits);

  // The memory the kept captures take, at most the budget.
  std::size_t CachedBytes() const { return cache_.Bytes(); }

 private:
  // The files of the sources that may hold records of [from_ms, to_ms), in the order read.
  std::vector<LoadInput> FilesAround(std::int64_t from_ms, std::int64_t to_ms) const;
  std::optional<std::int64_t> CapturesOldest(const std::filesystem::path& folder);

  std::vector<HistorySource> sources_;
  int threads_;
  std::mutex calls_;
  CaptureCache cache_;
};

}  // namespace zavaz3
