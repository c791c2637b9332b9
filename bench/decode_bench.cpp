// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding a full record store: 32,767 telemetry frames with hooks that do nothing.
#include <benchmark/benchmark.h>

#include "core/FieldReaders.h"
#include "core/TelemetryDecoder.h"

namespace {

void BM_DecodeFullStore(benchmark::State& run) {
  zavaz3::SessionState state;
  zavaz3::NullDisplayHooks hooks;
  for (int i = 1; i <= 35; ++i) state.frame[i] = static_cast<std::uint8_t>(i * 7);
  state.frame_timestamp = "2022-08-22 12:00:00.000";
  zavaz3::AppendHex(state.frame_hex, &state.frame[1], 35);
  for (auto _ : run) {
    state.records.ResetCount();
    for (int n = 0; n < zavaz3::RecordStore::kMaxRecords; ++n) {
      zavaz3::DecodeTelemetryFrame(state, hooks);
    }
    benchmark::DoNotOptimize(state.records.Slot(1).values[1]);
  }
  run.SetItemsProcessed(run.iterations() * zavaz3::RecordStore::kMaxRecords);
  run.counters["goal_frames_per_s"] = 5e6;
}
BENCHMARK(BM_DecodeFullStore)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
