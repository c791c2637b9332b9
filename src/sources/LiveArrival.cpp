// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/LiveArrival.h"

#include <algorithm>

#include "core/FieldReaders.h"
#include "core/TelemetryDecoder.h"
#include "sources/Satnogs.h"

namespace zavaz3 {

std::optional<int> LiveFrameDecode(SessionState& state, FrameState& current, DisplayHooks& hooks,
                                   const ReceivedFrame& frame) {
  current.timestamp = FrameTimestampText(frame.arrival);
  std::copy(frame.payload.begin(), frame.payload.end(), current.bytes.begin() + 1);
  current.hex.clear();
  AppendHex(current.hex, frame.payload.data(), frame.payload.size());
  // Checked here, so that the limit is the front end's to tell.
  if (state.records.Full() || !DecodeTelemetryFrame(state, current, hooks)) return std::nullopt;
  return state.records.Count();
}

bool LiveArrival::AnyDecoded() const {
  return std::any_of(frames.begin(), frames.end(),
                     [](const LiveFrameResult& frame) { return frame.record.has_value(); });
}

bool LiveArrival::AnyRefused() const {
  return std::any_of(frames.begin(), frames.end(),
                     [](const LiveFrameResult& frame) { return !frame.record.has_value(); });
}

LiveArrival LiveArrivalHandle(SessionState& state, DisplayHooks& hooks, LiveLink& link,
                              std::span<const std::uint8_t> arrival, const CaptureLabel& label) {
  LiveArrival result;
  // The bytes of the frames as received, one after the other, kept for the daily file until the
  // label is known: no more than the arrival and the frame it completes.
  std::vector<std::uint8_t> received;
  std::vector<std::size_t> sizes;
  // What each frame is stamped with in the daily file: the modem's own time, else its arrival.
  std::vector<std::chrono::system_clock::time_point> stamps;
  std::chrono::system_clock::time_point arrived;  // one reading for the whole arrival
  const auto decode = [&](const ReceivedFrame& frame) {
    result.frames.push_back({LiveFrameDecode(state, link.frame, hooks, frame), {}});
    received.insert(received.end(), frame.bytes.begin(), frame.bytes.end());
    sizes.push_back(frame.bytes.size());
    stamps.push_back(frame.kiss_timestamp.value_or(frame.arrival));
    arrived = frame.arrival;
  };
  if (link.share) {
    link.stream.Arrived(arrival, *link.clock, decode, link.share);
  } else {
    link.stream.Arrived(arrival, *link.clock, decode);
  }
  if (result.frames.empty()) return result;
  result.capture_path = DailyCapturePath(link.capture_folder, arrived, label(state.records));
  // Kept in the daily file even past the record limit.
  std::size_t at = 0;
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    result.frames[k].capture =
        DailyCaptureAppend(result.capture_path, {received.data() + at, sizes[k]}, stamps[k]);
    at += sizes[k];
  }
  return result;
}

LiveArrival LiveLinesHandle(SessionState& state, FrameState& frame, DisplayHooks& hooks,
                            std::span<const std::string> lines) {
  LiveArrival result;
  for (const std::string& line : lines) {
    const SatnogsLineTaken taken = SatnogsLineDecode(state, frame, hooks, line);
    if (!taken.frame) continue;
    result.frames.push_back(
        {taken.refused ? std::nullopt : std::optional<int>(state.records.Count()), {}});
  }
  return result;
}

}  // namespace zavaz3
