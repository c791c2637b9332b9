// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding a full record store: 32,767 telemetry frames with hooks that do nothing, without
// limits and with the example limits checked record by record.
#include <benchmark/benchmark.h>

#include <vector>

#include "ExampleLimits.h"
#include "core/FieldReaders.h"
#include "core/TelemetryDecoder.h"
#include "limits/AlarmWatch.h"

namespace {

// Argument 0 only decodes; argument 1 also checks each decoded record's values against the example
// limits through AlarmWatch. Each iteration decodes the same frame RecordStore::kMaxRecords times,
// so items per second counts frames decoded.
void BM_DecodeFullStore(benchmark::State& run) {
  const bool with_limits = run.range(0) != 0;
  const zavaz3::LimitsTable limits =
      with_limits ? zavaz3::bench::ExampleLimits() : zavaz3::LimitsTable{};
  // An empty table would turn the limits run into a plain decode run, so it is reported as an
  // error instead.
  if (with_limits && limits.Empty()) run.SkipWithError("the example limits were not found");
  std::vector<zavaz3::AlarmEvent> events;
  zavaz3::SessionState state;
  zavaz3::NullDisplayHooks hooks;
  zavaz3::FrameState frame;
  // Only bytes 1 to 35 are set, each i * 7 kept to a byte (35 gives 245), and the hex holds those
  // same 35 bytes.
  for (int i = 1; i <= 35; ++i) frame.bytes[i] = static_cast<std::uint8_t>(i * 7);
  frame.timestamp = "2022-08-22 12:00:00.000";
  zavaz3::AppendHex(frame.hex, &frame.bytes[1], 35);
  std::array<double, zavaz3::kParameterCount> values;
  for (auto _ : run) {
    // A fresh watch and an emptied event list each iteration give every pass the same starting
    // state.
    zavaz3::AlarmWatch watch(limits);
    events.clear();
    // With the count reset, every pass decodes the same number of records, and n runs 1 to
    // kMaxRecords beside the decodes.
    state.records.ResetCount();
    for (int n = 1; n <= zavaz3::RecordStore::kMaxRecords; ++n) {
      zavaz3::DecodeTelemetryFrame(state, frame, hooks);
      if (!with_limits) continue;
      state.records.ValuesRead(n, values);
      watch.Evaluate(values, n, events);
    }
    // These keep the decoded store and the raised events in use, so the loop's work is not
    // dropped.
    benchmark::DoNotOptimize(state.records.Slot(1).values[1]);
    benchmark::DoNotOptimize(events.data());
  }
  run.SetItemsProcessed(run.iterations() * zavaz3::RecordStore::kMaxRecords);
  run.counters["goal_frames_per_s"] = 5e6;
}
BENCHMARK(BM_DecodeFullStore)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
