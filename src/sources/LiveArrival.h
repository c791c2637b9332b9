// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/DisplayHooks.h"
#include "core/SessionState.h"
#include "sources/DailyCapture.h"
#include "sources/KissByteStream.h"

namespace zavaz3 {

// What a live link keeps from one arrival to the next: where the time and the daily capture
// files come from, and its byte stream.
struct LiveLink {
  ClockSource* clock;  // never null
  std::filesystem::path capture_folder;
  KissByteStream stream;
  FrameState frame = {};  // the link's own: a file load between two arrivals has its own
  // Set: gets every data frame with a payload, telemetry or not, before it is decoded.
  std::function<void(const KissDataFrame&)> share = {};
};

// Decodes the frame into the next record through the link's frame state: arrival time as the
// timestamp, payload into frame buffer indexes 1..101, hex text, then DecodeTelemetryFrame.
// Returns the record's number, or nothing when the record store is full (the frame state is
// written all the same).
std::optional<int> LiveFrameDecode(SessionState& state, FrameState& current, DisplayHooks& hooks,
                                   const ReceivedFrame& frame);

// What became of one frame of an arrival that was taken up.
struct LiveFrameResult {
  std::optional<int> record;    // its record number; nothing: refused, the record store was full
  DailyCaptureOutcome capture;  // its entry in the arrival's daily capture file
};

// What became of one arrival: one result for each frame used, in order.
struct LiveArrival {
  // The daily capture file of its frames, which share their arrival time and their label; empty
  // for frames that are kept elsewhere (an export of SatNOGS DB).
  std::filesystem::path capture_path;
  std::vector<LiveFrameResult> frames;

  bool AnyDecoded() const;
  bool AnyRefused() const;
};

// The source label that names the daily capture files of an arrival, asked once its frames are
// decoded and only when there is a frame.
using CaptureLabel = std::function<std::string(const RecordStore& records)>;

// Handles one arrival of bytes on the link: every telemetry frame it completes is decoded into
// the next record, in arrival order; then each is appended to the daily capture file of its date
// under the label, a frame refused at the record limit too. Beyond the monitor lines of the
// decoder it shows nothing: the front end shows what the result says.
LiveArrival LiveArrivalHandle(SessionState& state, DisplayHooks& hooks, LiveLink& link,
                              std::span<const std::uint8_t> arrival, const CaptureLabel& label);

// Handles the new lines of an export of SatNOGS DB, oldest first, as one arrival: each line with
// a telemetry frame is decoded into the next record as an export's reading decodes it, with the
// line's time. Nothing goes to a daily capture file: the export is the frames' capture.
LiveArrival LiveLinesHandle(SessionState& state, FrameState& frame, DisplayHooks& hooks,
                            std::span<const std::string> lines);

}  // namespace zavaz3
