// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/DisplayHooks.h"
#include "core/SessionState.h"
#include "sources/ByteReader.h"
#include "sources/ChunkedLines.h"
#include "sources/FileLoad.h"

namespace zavaz3 {

// What tells two neighbouring lines apart: the timestamp, the separator and the hex part, up to
// the first "|" after the separator. The station columns of a frame heard by two stations do
// not count.
std::string_view DuplicateKey(std::string_view line);

// The station that heard a line's frame: the second column after the frame
// ("time|hex|observation|station"), without a line end; empty when the line has none.
std::string_view ExportObserver(std::string_view line);

// What became of one line of an export.
struct SatnogsLineTaken {
  bool frame = false;    // it held a telemetry frame (35 bytes, or 101 of a shared live frame)
  bool refused = false;  // which was refused past the record limit
};

// Decodes one line of an export into the next record as an export's reading does (the line's
// time, its frame, its station), unless its frame has another length.
SatnogsLineTaken SatnogsLineDecode(SessionState& state, FrameState& frame, DisplayHooks& hooks,
                                   std::string_view line);

// Reads one export's content to its end: its monitor lines, then every line from the last to
// line 0 that differs from the line before it, each decoded when its frame has 35 bytes (or 101:
// a frame that a live link received and shared). Record order is the reverse of file order.
// Returns the telemetry frames refused past the record limit. The content is read in chunks of
// chunk_size bytes, as a file is; its frames go through `frame`.
int SatnogsCsvRead(SessionState& state, FrameState& frame, DisplayHooks& hooks,
                   const std::filesystem::path& path, std::string_view content,
                   std::size_t chunk_size = kLineChunkSize);

// One export of a load, read a step at a time. With LineEnds::Rewrite it is first brought to CR
// LF (SatnogsCsvNormalize); one that cannot be read or written back stops the load, as does a
// read failure later on. With LineEnds::Keep it is read through `open`; one that cannot be read
// is told and reads as empty, and one that fails part way keeps the records read before.
std::unique_ptr<FileRead> SatnogsFileRead(SessionState& state, FrameState& frame,
                                          DisplayHooks& hooks, const std::filesystem::path& path,
                                          LineEnds line_ends, const InputOpener& open);

}  // namespace zavaz3
