// SPDX-License-Identifier: GPL-3.0-or-later
// The history of the station's page over a year of daily captures: 365 files of 2,000,000 live
// frames in all, each after its timestamp frame, in passes of a few minutes a day. A parameter's
// series of 1,000 points over the year, first with nothing decoded (the files in the page cache)
// and then again; the CSV of one day; and, to compare, the load `zavaz3 kiss` makes of the year.
// Then the same series of the export a run from SatNOGS DB keeps, of a year of frames.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <vector>

#include "CaptureYear.h"
#include "core/DisplayHooks.h"
#include "core/RecordTime.h"
#include "core/SessionState.h"
#include "history/CaptureFiles.h"
#include "history/CaptureHistory.h"
#include "sources/FileLoad.h"

namespace {

using namespace zavaz3;
using Year = bench::CaptureYear;

constexpr int kRecords = bench::kYearRecords;
constexpr int kPoints = 1000;
const int kParameter = ParameterIndex("Battery Volt");

const Year& TheYear() {
  static const Year year("zavaz3-history");
  return year;
}

// The existing road: the load `zavaz3 kiss` makes of the year's files, into one store.
void BM_FileLoadYear(benchmark::State& run) {
  const Year& year = TheYear();
  year.Warm();
  std::vector<LoadInput> inputs;
  for (const auto& file : CaptureFilesList(year.Folder())) inputs.push_back({file.path});
  for (auto _ : run) {
    SessionState state;
    state.picture_path.clear();
    state.records.SetLimit(RecordStore::kNoLimit);
    NullDisplayHooks hooks;
    LoadOptions options;
    options.line_ends = LineEnds::Keep;
    options.piece_size = 1 << 20;
    FileLoad load(state, hooks, inputs, std::move(options));
    LoadRun(load);
    if (state.records.Count() != kRecords) run.SkipWithError("records missing");
  }
  run.SetBytesProcessed(run.iterations() * year.Bytes());
}
BENCHMARK(BM_FileLoadYear)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The first series after the history is made: every capture decoded. Argument: threads.
void BM_SeriesCold(benchmark::State& run) {
  const Year& year = TheYear();
  year.Warm();
  std::optional<CaptureHistory> history;
  for (auto _ : run) {
    run.PauseTiming();  // the captures of the run before are given back outside the time
    history.reset();
    run.ResumeTiming();
    history.emplace(year.Folder(), CaptureHistory::kDefaultBudget, static_cast<int>(run.range(0)));
    const HistorySeries series = history->Series(kParameter, year.From(), year.To(), kPoints);
    std::int64_t count = 0;
    for (const SeriesColumn& c : series.columns) count += c.count;
    if (count != kRecords) run.SkipWithError("records missing");
  }
  run.counters["cached_MB"] = static_cast<double>(history->CachedBytes()) / 1e6;
  run.SetBytesProcessed(run.iterations() * year.Bytes());
  run.counters["goal_ms"] = 300;
}
BENCHMARK(BM_SeriesCold)
    ->Arg(2)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The same series again: the captures are kept.
void BM_SeriesCached(benchmark::State& run) {
  const Year& year = TheYear();
  CaptureHistory history(year.Folder());
  history.Series(kParameter, year.From(), year.To(), kPoints);
  for (auto _ : run) {
    const HistorySeries series = history.Series(kParameter, year.From(), year.To(), kPoints);
    benchmark::DoNotOptimize(series.columns.data());
  }
  run.counters["goal_ms"] = 20;
}
BENCHMARK(BM_SeriesCached)->Unit(benchmark::kMillisecond)->UseRealTime();

// The records CSV of one day, handed to a sink that only counts it.
void BM_RecordsCsvDay(benchmark::State& run) {
  const Year& year = TheYear();
  CaptureHistory history(year.Folder());
  const std::int64_t from = year.From() + 100 * kDayMs;
  std::int64_t bytes = 0;
  for (auto _ : run) {
    bytes = 0;
    history.RecordsCsv(from, from + kDayMs, '.', [&](std::string_view piece) {
      bytes += static_cast<std::int64_t>(piece.size());
      return true;
    });
  }
  run.counters["csv_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_RecordsCsvDay)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kExportFrames = 200'000;

// A year of a satellite's frames in SatNOGS DB, one every 157 s, every fourth heard by a second
// station too, as a run from the DB keeps them: the newest line first. Made once, removed at the
// end.
class ExportYear {
 public:
  ExportYear()
      : path_(std::filesystem::temp_directory_path() /
              ("zavaz3-export-" + std::to_string(::getpid()) + ".csv")) {
    std::ofstream out(path_, std::ios::binary);
    for (int n = kExportFrames - 1; n >= 0; --n) {
      const std::int64_t ms = bench::kYearFirstDay + std::int64_t{n} * 157'000;
      const CivilDate date = DateFromDays(ms / kDayMs);
      const std::int64_t second = ms % kDayMs / 1000;
      char time[24];
      std::snprintf(time, sizeof time, "%04d-%02d-%02d %02d:%02d:%02d", date.year, date.month,
                    date.day, static_cast<int>(second / 3600), static_cast<int>(second / 60 % 60),
                    static_cast<int>(second % 60));
      std::string hex;
      for (const std::uint8_t byte : samples::TelemetryFrame(samples::BenchTelemetry(n))) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", byte);
        hex += pair;
      }
      // The frame without its KISS command byte, as the DB keeps it.
      const std::string line = std::string(time) + "|" + hex.substr(2) + "||Station_";
      if (n % 4 == 0) out << line << "2-JO62\r\n";
      out << line << "1-FN31\r\n";
    }
  }
  ~ExportYear() { std::filesystem::remove(path_); }
  ExportYear(const ExportYear&) = delete;
  ExportYear& operator=(const ExportYear&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::int64_t From() const { return bench::kYearFirstDay; }
  std::int64_t To() const { return bench::kYearFirstDay + 366 * kDayMs; }

 private:
  std::filesystem::path path_;
};

const ExportYear& TheExport() {
  static const ExportYear year;
  return year;
}

std::int64_t Count(const HistorySeries& series) {
  std::int64_t count = 0;
  for (const SeriesColumn& c : series.columns) count += c.count;
  return count;
}

// The first series of the export: all of it decoded, as after each poll that brought frames.
void BM_ExportSeriesCold(benchmark::State& run) {
  const ExportYear& year = TheExport();
  std::optional<CaptureHistory> history;
  for (auto _ : run) {
    run.PauseTiming();
    history.reset();
    run.ResumeTiming();
    history.emplace(std::vector{HistorySource::Export(year.Path())});
    if (Count(history->Series(kParameter, year.From(), year.To(), kPoints)) != kExportFrames) {
      run.SkipWithError("records missing");
    }
  }
  run.counters["cached_MB"] = static_cast<double>(history->CachedBytes()) / 1e6;
}
BENCHMARK(BM_ExportSeriesCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same series again: the export's columns are kept.
void BM_ExportSeriesCached(benchmark::State& run) {
  const ExportYear& year = TheExport();
  CaptureHistory history(std::vector{HistorySource::Export(year.Path())});
  history.Series(kParameter, year.From(), year.To(), kPoints);
  for (auto _ : run) {
    const HistorySeries series = history.Series(kParameter, year.From(), year.To(), kPoints);
    benchmark::DoNotOptimize(series.columns.data());
  }
}
BENCHMARK(BM_ExportSeriesCached)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
