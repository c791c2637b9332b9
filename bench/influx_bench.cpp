// SPDX-License-Identifier: GPL-3.0-or-later
// What posting to InfluxDB costs the reception of `zavaz3 live`, run as a station runs it: a
// separate process fed by a KISS server on loopback. A burst of 10,000 frames in random pieces
// with --influx to a database that is away (nothing listens at its URL: every record stays in
// the queue), against the same burst without, in turns: every frame must be in the CSV and the
// monitor, and every record in the queue file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "LiveFrames.h"
#include "LiveProgram.h"
#include "ProgramRun.h"

namespace fs = std::filesystem;

namespace zavaz3 {
namespace {

constexpr int kBurstFrames = 10000;
// "yyyy-MM-dd HH:mm:ss.fff | " + 202 hex digits + CR LF
constexpr std::uintmax_t kMonitorLineBytes = 23 + 3 + 2 * kLivePayloadLength + 2;

struct BurstRun {
  bool whole = false;  // every frame in the CSV and the monitor, every record queued
  int lost = 0;
  double reception_ms = 0;  // from the first byte sent to the last monitor line
  double receiving_cpu_ms = 0;
  double others_cpu_ms = 0;  // the other threads (the queue's syncs), until the last line
  double peak_mb = 0;
};

// The lines of a file.
std::size_t LinesOf(const fs::path& path) {
  const std::string text = bench::FileText(path);
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

BurstRun Burst(const std::string& frames, const std::vector<std::size_t>& ends, bool influx,
               std::uint32_t seed) {
  BurstRun result;
  auto [folder, options] = bench::BurstFolderMade("zavaz3-influx-bench");
  bench::KissServer kiss;
  if (influx) {
    options.push_back("--influx");
    options.push_back("http://127.0.0.1:" + std::to_string(bench::FreePort()) + "/write?db=zavaz3");
  }
  bench::LiveProcess live(kiss.Port(), folder, options);
  if (live.Pid() <= 0 || !kiss.Accept()) return result;
  const std::uintmax_t monitor_bytes = kMonitorLineBytes * kBurstFrames;
  const bench::BurstReceived burst =
      bench::BurstReceive(kiss, live, frames, ends, seed, folder / "monitor.txt", monitor_bytes);
  result.reception_ms = burst.ms;
  result.receiving_cpu_ms = burst.after.receiving_ms - burst.before.receiving_ms;
  result.others_cpu_ms = burst.after.others_ms - burst.before.others_ms;
  result.peak_mb = live.PeakMegabytes();
  const int status = live.Stop();
  const std::size_t rows = LinesOf(folder / "live.csv");
  result.lost = kBurstFrames - std::max(static_cast<int>(rows) - 1, 0);  // less the header
  const bool queued =
      !influx || LinesOf(folder / "capture" / "influx-queue.txt") == kBurstFrames + 1;
  result.whole = status == 0 && result.lost == 0 && queued &&
                 bench::SizeOf(folder / "monitor.txt") == monitor_bytes;
  fs::remove_all(folder);
  return result;
}

// Each iteration: the burst without --influx and with it, in either order. The figures are the
// medians of the iterations.
void BM_InfluxBurst(benchmark::State& run) {
  const auto [frames, ends] = bench::LiveBurstMade(kBurstFrames);
  std::vector<double> plain_ms, influx_ms, ratio, plain_cpu, influx_cpu, cpu_ratio, sync_cpu;
  std::vector<double> plain_mb, influx_mb;
  std::uint32_t seed = 1;
  for (auto _ : run) {
    // Each first in turn: the second of two runs may find the machine otherwise.
    BurstRun plain, influx;
    if (seed % 2 == 1) {
      plain = Burst(frames, ends, false, seed);
      influx = Burst(frames, ends, true, seed);
    } else {
      influx = Burst(frames, ends, true, seed);
      plain = Burst(frames, ends, false, seed);
    }
    ++seed;
    if (!plain.whole || !influx.whole) {
      run.counters["lost"] = std::max(plain.lost, influx.lost);
      run.SkipWithError("frames lost or files incomplete (is zavaz3 built?)");
      return;
    }
    plain_ms.push_back(plain.reception_ms);
    influx_ms.push_back(influx.reception_ms);
    ratio.push_back(influx.reception_ms / plain.reception_ms);
    plain_cpu.push_back(plain.receiving_cpu_ms);
    influx_cpu.push_back(influx.receiving_cpu_ms);
    cpu_ratio.push_back(influx.receiving_cpu_ms / plain.receiving_cpu_ms);
    sync_cpu.push_back(influx.others_cpu_ms);
    plain_mb.push_back(plain.peak_mb);
    influx_mb.push_back(influx.peak_mb);
    run.SetIterationTime(influx.reception_ms / 1000);
  }
  run.counters["lost"] = 0;
  run.counters["plain_ms"] = bench::Median(plain_ms);
  run.counters["influx_ms"] = bench::Median(influx_ms);
  run.counters["ratio"] = bench::Median(ratio);
  run.counters["plain_cpu_ms"] = bench::Median(plain_cpu);
  run.counters["influx_cpu_ms"] = bench::Median(influx_cpu);
  run.counters["cpu_ratio"] = bench::Median(cpu_ratio);
  run.counters["other_threads_cpu_ms"] = bench::Median(sync_cpu);
  run.counters["plain_peak_MB"] = bench::Median(plain_mb);
  run.counters["influx_peak_MB"] = bench::Median(influx_mb);
}
BENCHMARK(BM_InfluxBurst)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zavaz3

BENCHMARK_MAIN();
