// SPDX-License-Identifier: GPL-3.0-or-later
// What making an export last costs: the CSV of a full record store (32,767 rows) written through
// OutputFile over the file of the run before, with the syncs before and after the rename and
// without them. The folder is made in the current folder, which should lie on a disk (bench/run
// runs it in the build folder): on tmpfs a sync costs nothing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "core/FieldReaders.h"
#include "core/TelemetryDecoder.h"
#include "output/Exports.h"
#include "output/OutputFile.h"

namespace {

namespace fs = std::filesystem;

// The CSV export of 32,767 decoded frames, each a little different.
const std::string& CsvText() {
  static const std::string text = [] {
    zavaz3::SessionState state;
    zavaz3::NullDisplayHooks hooks;
    zavaz3::FrameState frame;
    for (int n = 0; n < zavaz3::RecordStore::kMaxRecords; ++n) {
      for (int i = 1; i <= 35; ++i) frame.bytes[i] = static_cast<std::uint8_t>(i * 7 + n);
      frame.timestamp = "2022-08-22 12:00:00.000";
      frame.hex.clear();
      zavaz3::AppendHex(frame.hex, &frame.bytes[1], 35);
      zavaz3::DecodeTelemetryFrame(state, frame, hooks);
    }
    std::ostringstream out;
    zavaz3::CsvWrite(out, state.records, state.records.Count(), '.');
    return out.str();
  }();
  return text;
}

// A folder beside the running benchmark, removed at the end.
class DiskFolder {
 public:
  DiskFolder() : path_(fs::current_path() / ("zavaz3-output-bench-" + std::to_string(::getpid()))) {
    fs::create_directories(path_);
  }
  ~DiskFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  fs::path File(const char* name) const { return path_ / name; }

 private:
  fs::path path_;
};

void ExportRun(benchmark::State& run, const zavaz3::FileSyncCalls& sync) {
  const std::string& text = CsvText();
  const DiskFolder folder;
  const fs::path path = folder.File("day.csv");
  for (auto _ : run) {
    zavaz3::OutputFile file(path, zavaz3::OutputMode::kCreate, nullptr, sync);
    file.Stream().write(text.data(), static_cast<std::streamsize>(text.size()));
    if (file.Close()) run.SkipWithError("the export could not be written");
  }
  if (fs::file_size(path) != text.size()) run.SkipWithError("the export is not whole");
  run.SetBytesProcessed(run.iterations() * std::int64_t(text.size()));
}

void BM_ExportWithSync(benchmark::State& run) {
  ExportRun(run, zavaz3::FileSyncCalls{});
}
BENCHMARK(BM_ExportWithSync)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportWithoutSync(benchmark::State& run) {
  ExportRun(run, {[](std::FILE*) { return 0; }, [](const fs::path&) { return 0; }});
}
BENCHMARK(BM_ExportWithoutSync)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
