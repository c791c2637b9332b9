// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a SatNOGS export, read as both front ends read it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "core/SessionState.h"
#include "sources/Satnogs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  zavaz3::SessionState& state = zavaz3::fuzzing::FreshSession();
  zavaz3::NullDisplayHooks hooks;
  zavaz3::FrameState frame;
  zavaz3::SatnogsCsvRead(state, frame, hooks, "fuzz.csv", content);
  if (state.records.Count() > zavaz3::RecordStore::kMaxRecords) __builtin_trap();
  // Read again in chunks of a few bytes, which cut lines and CR LF anywhere: the same outcome.
  const int count = state.records.Count();
  zavaz3::SessionState& again = zavaz3::fuzzing::FreshSession();
  zavaz3::FrameState again_frame;
  zavaz3::SatnogsCsvRead(again, again_frame, hooks, "fuzz.csv", content,
                         1 + (size > 0 ? data[0] % 7 : 0));
  if (again.records.Count() != count || again_frame.bytes != frame.bytes ||
      again_frame.hex != frame.hex || again_frame.timestamp != frame.timestamp) {
    __builtin_trap();
  }
  return 0;
}
