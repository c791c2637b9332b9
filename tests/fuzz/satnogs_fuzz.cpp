// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a SatNOGS export, read as both front ends read it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "core/SessionState.h"
#include "sources/Satnogs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  zavaz3::SessionState& state = zavaz3::fuzzing::FreshSession();
  zavaz3::NullDisplayHooks hooks;
  zavaz3::SatnogsCsvRead(state, hooks, "fuzz.csv", content);
  if (state.records.Count() > zavaz3::RecordStore::kMaxRecords) __builtin_trap();
  return 0;
}
