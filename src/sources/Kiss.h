// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/DisplayHooks.h"
#include "core/SessionState.h"
#include "sources/ByteReader.h"
#include "sources/FileLoad.h"
#include "sources/KissStream.h"

namespace zavaz3 {

// Two passes: every FESC TFEND becomes FEND, then every FESC TFESC becomes FESC. Other bytes,
// a FESC before anything else included, pass unchanged.
std::vector<std::uint8_t> KissUnescape(std::span<const std::uint8_t> bytes);

// The same into a buffer that the caller reuses from frame to frame.
void KissUnescapeInto(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out);

// A timestamp frame (command byte 9) sets the time of the frames after it: 8 bytes of
// milliseconds since 1970 give that second ("2024-03-10 09:53:03", the nearest second), a text
// holding "2024-03-10 09:53:03.123 UTC" gives that text; any other leaves the time as it was.
void KissTimestampTake(std::string& timestamp, std::span<const std::uint8_t> frame);

// Whether a data frame of a capture (command byte first, unescaped) is one its reader decodes
// into a record: a frame of a telemetry frame's length (36 bytes) or of a live frame's (102)
// whose hex text (from the byte after the command byte) holds the call sign and name, also across
// byte pairs. `hex` is scratch memory that the caller reuses from frame to frame.
bool KissTelemetryFrame(std::span<const std::uint8_t> frame, std::string& hex);

// One capture read a step at a time: the first step shows the progress bar (counting bytes),
// each further step reads one piece of the given size: timestamps, telemetry frames, image
// blocks. At its end, or at a read failure (which its last step tells), the panel is refreshed
// and the picture rebuilt. A capture that could not be opened counts as empty. Its frames go
// through `frame`, the state of the load that reads it.
std::unique_ptr<FileRead> KissCaptureRead(SessionState& state, FrameState& frame,
                                          DisplayHooks& hooks, OpenedInput input,
                                          std::size_t piece_size = kLoadPieceSize);

// Everything the reader does with a capture already in memory, to its end. Returns the
// telemetry frames refused past the record limit.
int KissCaptureDecode(SessionState& state, FrameState& frame, DisplayHooks& hooks,
                      std::span<const std::uint8_t> capture);

}  // namespace zavaz3
