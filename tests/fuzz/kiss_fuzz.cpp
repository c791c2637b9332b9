// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a KISS capture: the reader must neither crash, hang nor read outside a buffer, and
// the one-scan unescaping must agree with the plain two passes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "core/SessionState.h"
#include "sources/Kiss.h"

namespace {

std::vector<std::uint8_t> Pass(const std::vector<std::uint8_t>& in, std::uint8_t second,
                               std::uint8_t to) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == zavaz3::kFesc && i + 1 < in.size() && in[i + 1] == second) {
      out.push_back(to);
      ++i;
    } else {
      out.push_back(in[i]);
    }
  }
  return out;
}

// On the start of the input: the plain passes are slow, and the escapes of a long input are
// those of its pieces.
void UnescapeCheck(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kChecked = 256;
  const std::vector<std::uint8_t> bytes(data, data + std::min(size, kChecked));
  const std::vector<std::uint8_t> expected =
      Pass(Pass(bytes, zavaz3::kTfend, zavaz3::kFend), zavaz3::kTfesc, zavaz3::kFesc);
  if (zavaz3::KissUnescape(bytes) != expected) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  UnescapeCheck(data, size);

  zavaz3::SessionState& state = zavaz3::fuzzing::FreshSession();
  state.picture_path.clear();  // decoded in memory: no file is written for an input
  zavaz3::NullDisplayHooks hooks;
  zavaz3::FrameState frame;
  zavaz3::KissCaptureDecode(state, frame, hooks, {data, size});
  if (state.records.Count() > zavaz3::RecordStore::kMaxRecords) __builtin_trap();
  return 0;
}
