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
#include "sources/FileLoad.h"
#include "sources/FileSelection.h"

namespace zavaz3 {

// What ends the lines of an export: CR LF, or LF in a text that holds no CR LF at all (the
// window rewrites such a file with CR LF ends, which splits into the same lines).
std::string_view LineSeparator(std::string_view content);

// What tells two neighbouring lines apart: the timestamp, the separator and the hex part, up to
// the first "|" after the separator. The station columns of a frame heard by two stations do
// not count.
std::string_view DuplicateKey(std::string_view line);

// What SatnogsCsvNormalize found: the content as read, or nothing and why.
struct NormalizedCsv {
  std::optional<std::string> content;
  std::string failure;          // the errno text when content is nothing
  bool rewrite_failed = false;  // read, but not written back with CR LF line ends
};

// Brings the export at path to CR LF line ends where it holds none, written as every output is
// (OutputFile): the converted text goes to a new file beside it (beside the file a link points
// to: the link stays a link) that keeps its permission bits and is renamed over it once it is
// on the disk; where that folder takes no new file, the file is rewritten in place. Gives the
// content as read, or nothing and the reason when the file exists but could not be read or
// written back; a missing file reads as empty.
NormalizedCsv SatnogsCsvNormalize(const std::string& path);

// Reads one export's content to its end: its monitor lines, then every line from the last to
// line 0 that differs from the line before it, each decoded when its frame has 35 bytes. Record
// order is the reverse of file order. Returns the telemetry frames refused past the record limit.
int SatnogsCsvRead(SessionState& state, DisplayHooks& hooks, const std::string& path,
                   std::string_view content);

// One export of a load, read a step at a time. With LineEnds::Rewrite it is first brought to CR
// LF (SatnogsCsvNormalize); one that cannot be read or written back stops the load. With
// LineEnds::Keep it is read through `open`; one that cannot be read is told and reads as empty.
std::unique_ptr<FileRead> SatnogsFileRead(SessionState& state, DisplayHooks& hooks,
                                          const std::string& path, LineEnds line_ends,
                                          const InputOpener& open);

// "Open SatNOGS CSV": resets, asks for files and returns their load; nothing when none was
// chosen.
std::unique_ptr<FileLoad> OpenSatnogsCsvCommand(SessionState& state, DisplayHooks& hooks,
                                                FileSelection& selection, FileDialog& dialog);

}  // namespace zavaz3
