// SPDX-License-Identifier: GPL-3.0-or-later
// The history of the station's page over a year of daily captures: 365 files of 2,000,000 live
// frames in all, each after its timestamp frame, in passes of a few minutes a day. A parameter's
// series of 1,000 points over the year, first with nothing decoded (the files in the page cache)
// and then again; the CSV of one day; and, to compare, the load `zavaz3 kiss` makes of the year.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../tools/samplegen/SampleFrames.h"
#include "core/DisplayHooks.h"
#include "core/SessionState.h"
#include "history/CaptureFiles.h"
#include "history/CaptureHistory.h"
#include "sources/DailyCapture.h"
#include "sources/FileLoad.h"
#include "sources/KissByteStream.h"

namespace {

namespace fs = std::filesystem;
using namespace zavaz3;

constexpr int kDays = 365;
constexpr int kRecords = 2'000'000;
constexpr int kPassesADay = 6;
constexpr std::int64_t kFirstDay = 1704067200000;  // 2024-01-01 00:00:00 UTC
constexpr int kPoints = 1000;
const int kParameter = ParameterIndex("Battery Volt");

// A live frame (command byte 0 and a 101-byte payload) with the housekeeping values of record n
// in its first 35 bytes, as received: escaped.
std::vector<std::uint8_t> LiveFrameReceived(int n) {
  samples::Telemetry t;
  t.mission_counter = 1843200 + 60 * static_cast<std::uint32_t>(n);
  t.total_resets = 17;
  t.swap_resets = 3;
  t.battery_volt = 3.8 + 0.02 * (n % 17);
  t.mcu_temp = n % 30 - 5;
  t.pa_temp = n % 30 - 1;
  t.processor_curr = 40 + n % 13;
  t.volt_3v3 = 3.3;
  t.volt_1v2 = 1.2;
  t.rates = {static_cast<std::int16_t>(n % 300 - 150), static_cast<std::int16_t>(n % 77),
             static_cast<std::int16_t>(-(n % 91))};
  t.burnwire = 1;
  std::vector<std::uint8_t> frame = samples::TelemetryFrame(t);
  frame.resize(kLivePayloadLength + 1);
  for (std::size_t i = 36; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7);
  std::vector<std::uint8_t> received;
  samples::AppendKissEscaped(received, frame);
  return received;
}

// The year's captures in a folder of their own, made once and removed at the end.
class Year {
 public:
  Year() : folder_(fs::temp_directory_path() / ("zavaz3-history-" + std::to_string(::getpid()))) {
    fs::create_directories(folder_);
    int n = 0;
    for (int day = 0; day < kDays; ++day) {
      const int records = kRecords / kDays + (day < kRecords % kDays ? 1 : 0);
      const std::int64_t day_ms = kFirstDay + day * kDayMs;
      const auto path = DailyCapturePath(
          folder_, std::chrono::system_clock::time_point(std::chrono::milliseconds(day_ms)),
          "VI0VEZ (ZAVAZ3)");
      std::ofstream out(path, std::ios::binary);
      for (int r = 0; r < records; ++r, ++n) {
        // Passes of 1 frame a second, spread over the day.
        const int pass = r * kPassesADay / records;
        const std::int64_t ms = day_ms + pass * (kDayMs / kPassesADay) + 3'600'000 +
                                (r % (records / kPassesADay + 1)) * 1000;
        const std::vector<std::uint8_t> entry =
            DailyCaptureEntry(LiveFrameReceived(n),
                              std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)));
        out.write(reinterpret_cast<const char*>(entry.data()),
                  static_cast<std::streamsize>(entry.size()));
      }
      bytes_ += static_cast<std::int64_t>(out.tellp());
    }
  }
  ~Year() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  const fs::path& Folder() const { return folder_; }
  std::int64_t Bytes() const { return bytes_; }
  std::int64_t From() const { return kFirstDay; }
  std::int64_t To() const { return kFirstDay + kDays * kDayMs; }

  // Reads every file once, so that the runs find them in the page cache.
  void Warm() const {
    std::vector<char> piece(1 << 20);
    for (const auto& file : CaptureFilesList(folder_)) {
      std::ifstream in(file.path, std::ios::binary);
      while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
      }
    }
  }

 private:
  fs::path folder_;
  std::int64_t bytes_ = 0;
};

const Year& TheYear() {
  static const Year year;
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
