// SPDX-License-Identifier: GPL-3.0-or-later
// The history of the station's page over a year of daily captures: 365 files of 2,000,000 live
// frames in all, each after its timestamp frame, in passes of a few minutes a day. A parameter's
// series of 1,000 points over the year, first with nothing decoded (the files in the page cache)
// and then again; the CSV of one day; and, to compare, the load `zavaz3 kiss` makes of the year.
#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

#include "CaptureYear.h"
#include "core/DisplayHooks.h"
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

}  // namespace

BENCHMARK_MAIN();
