// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/LiveArrival.h"

#include <algorithm>

#include "core/FieldReaders.h"
#include "core/TelemetryDecoder.h"

namespace zavaz3 {

std::optional<int> LiveFrameDecode(SessionState& state, DisplayHooks& hooks,
                                   const ReceivedFrame& frame) {
  state.frame_timestamp = FrameTimestampText(frame.arrival);
  std::copy(frame.payload.begin(), frame.payload.end(), state.frame.begin() + 1);
  state.frame_hex.clear();
  AppendHex(state.frame_hex, frame.payload.data(), frame.payload.size());
  // Checked here, so that the limit is the front end's to tell.
  if (state.records.Full() || !DecodeTelemetryFrame(state, hooks)) return std::nullopt;
  return state.records.Count();
}

bool LiveArrival::AnyDecoded() const {
  return std::any_of(frames.begin(), frames.end(),
                     [](const LiveFrameUse& use) { return use.record.has_value(); });
}

bool LiveArrival::AnyRefused() const {
  return std::any_of(frames.begin(), frames.end(),
                     [](const LiveFrameUse& use) { return !use.record.has_value(); });
}

LiveArrival LiveArrivalHandle(SessionState& state, DisplayHooks& hooks, LiveLink& link,
                              std::span<const std::uint8_t> arrival, const CaptureLabel& label) {
  LiveArrival result;
  for (ReceivedFrame& frame : link.stream.Arrived(arrival, *link.clock)) {
    const std::optional<int> record = LiveFrameDecode(state, hooks, frame);
    result.frames.push_back({std::move(frame), record, {}});
  }
  if (result.frames.empty()) return result;
  const std::string source_label = label(state.records);
  // Kept in the daily file even past the record limit.
  for (LiveFrameUse& use : result.frames) {
    use.capture =
        DailyCaptureAppend(link.capture_folder, source_label, use.frame.arrival, use.frame.bytes);
  }
  return result;
}

}  // namespace zavaz3
