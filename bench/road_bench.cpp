// SPDX-License-Identifier: GPL-3.0-or-later
// The decoding road of the file sources with hooks that do nothing: a capture of a full record
// store (32,767 telemetry frames, each after a timestamp frame) and the 534 picture blocks, read
// from a file in memory (tmpfs) and from a buffer; and a SatNOGS export of 40,000 lines.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "../tools/samplegen/SampleFrames.h"
#include "ExampleLimits.h"
#include "core/SessionState.h"
#include "limits/AlarmHistory.h"
#include "sources/FileLoad.h"
#include "sources/Kiss.h"
#include "sources/Satnogs.h"

namespace {

namespace fs = std::filesystem;
using zavaz3::samples::Bytes;

constexpr double kKissGoalBytesPerSecond = 100e6;

Bytes Picture() {
  Bytes picture(zavaz3::samples::kPictureBytes);
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i * 31);
  return picture;
}

const Bytes& Capture() {
  static const Bytes capture = zavaz3::samples::BenchCapture(32767, Picture());
  return capture;
}

// A folder in memory where the system has one, removed at the end.
class MemoryFolder {
 public:
  MemoryFolder() {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    path_ = base / ("zavaz3-road-bench-" + std::to_string(::getpid()));
    fs::create_directories(path_);
  }
  ~MemoryFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string File(const char* name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// With the argument 1, the records each step appended are checked against the example limits,
// as the window does after each step of a load.
void BM_KissFileRoad(benchmark::State& run) {
  std::optional<zavaz3::AlarmHistory> alarms;
  if (run.range(0) != 0) alarms.emplace(zavaz3::bench::ExampleLimits());
  if (alarms && alarms->Limits().Empty()) run.SkipWithError("the example limits were not found");
  const MemoryFolder folder;
  const std::string path = folder.File("capture.kss");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(Capture().data()), std::streamsize(Capture().size()));
  zavaz3::SessionState state;
  state.picture_path = folder.File("image.jpg");
  zavaz3::NullDisplayHooks hooks;
  for (auto _ : run) {
    state.records.ResetCount();
    zavaz3::FileLoad load(state, hooks, {{path, zavaz3::InputKind::Kiss}});
    if (alarms) alarms->CatchUp(state.records);  // a new load starts the history again
    zavaz3::LoadRun(load, [&](const zavaz3::LoadStep&) {
      if (alarms) alarms->CatchUp(state.records);
    });
    benchmark::DoNotOptimize(state.records.Count());
  }
  if (state.records.Count() != 32767) run.SkipWithError("not every telemetry frame was decoded");
  if (alarms && alarms->Evaluated() != 32767) run.SkipWithError("not every record was checked");
  run.SetBytesProcessed(run.iterations() * std::int64_t(Capture().size()));
  run.counters["goal_bytes_per_s"] = kKissGoalBytesPerSecond;
}
BENCHMARK(BM_KissFileRoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_KissBufferRoad(benchmark::State& run) {
  const MemoryFolder folder;
  zavaz3::SessionState state;
  state.picture_path = folder.File("image.jpg");
  zavaz3::NullDisplayHooks hooks;
  zavaz3::FrameState frame;
  for (auto _ : run) {
    state.records.ResetCount();
    zavaz3::KissCaptureDecode(state, frame, hooks, Capture());
    benchmark::DoNotOptimize(state.records.Count());
  }
  run.SetBytesProcessed(run.iterations() * std::int64_t(Capture().size()));
  run.counters["goal_bytes_per_s"] = kKissGoalBytesPerSecond;
}
BENCHMARK(BM_KissBufferRoad)->Unit(benchmark::kMillisecond);

std::string Export(int lines) {
  std::string text;
  zavaz3::samples::Telemetry t;
  for (int n = 0; n < lines; ++n) {
    t.mission_counter = static_cast<std::uint32_t>(n);
    t.battery_volt = 3.8 + 0.02 * (n % 17);
    text += "2024-03-10 09:53:03|" +
            zavaz3::samples::HexText(zavaz3::samples::TelemetryPayload(t)) +
            "||Station_1042-JO62\r\n";
  }
  return text;
}

void BM_SatnogsRoad(benchmark::State& run) {
  const std::string content = Export(40000);
  zavaz3::SessionState state;
  zavaz3::NullDisplayHooks hooks;
  zavaz3::FrameState frame;
  for (auto _ : run) {
    state.records.ResetCount();
    zavaz3::SatnogsCsvRead(state, frame, hooks, "bench.csv", content);
    benchmark::DoNotOptimize(state.records.Count());
  }
  run.SetBytesProcessed(run.iterations() * std::int64_t(content.size()));
}
BENCHMARK(BM_SatnogsRoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
