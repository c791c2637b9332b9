// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/DisplayHooks.h"
#include "core/SessionState.h"
#include "sources/FileSelection.h"

namespace zavaz3 {

// Follows the path in the status line when an export could not be read or brought to CR LF.
inline constexpr std::string_view kSatnogsStoppedMessage =
    " could not be read or rewritten with CR LF line ends; the load stopped here";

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
  std::string failure;  // the errno text when content is nothing
};

// Brings the export at path to CR LF line ends where it holds none, written as every output is
// (OutputFile): the converted text goes to a new file beside it (beside the file a link points
// to: the link stays a link) that keeps its permission bits and is renamed over it once it is
// on the disk; where that folder takes no new file, the file is rewritten in place. Gives the
// content as read, or nothing and the reason when the file exists but could not be read or
// written back; a missing file reads as empty.
NormalizedCsv SatnogsCsvNormalize(const std::string& path);

// Reads one export's content: its monitor lines, then every line from the last to line 0 that
// differs from the line before it, each decoded when its frame has 35 bytes. Record order is the
// reverse of file order.
void SatnogsCsvRead(SessionState& state, DisplayHooks& hooks, const std::string& path,
                    std::string_view content);

enum class LineEnds {
  Rewrite,  // the window: an export without CR LF is rewritten with them before it is read
  Keep,     // `zavaz3`: an input is never written; its lines read the same
};

// One file of a load: its content (rewritten with CR LF first when line_ends says so) read into
// the records. False when it could not be read or written back; the status line then says why.
bool SatnogsFileRead(SessionState& state, DisplayHooks& hooks, const std::string& path,
                     LineEnds line_ends);

// The reading loop of both front ends over the sorted paths; with LineEnds::Rewrite a file that
// could not be read or written back ends the loop and the status line says why.
void SatnogsFilesRead(SessionState& state, DisplayHooks& hooks,
                      const std::vector<std::string>& paths, LineEnds line_ends);

// "Open SatNOGS CSV": resets, asks for files, brings each to CR LF and reads it.
void OpenSatnogsCsvCommand(SessionState& state, DisplayHooks& hooks, FileSelection& selection,
                           FileDialog& dialog);

}  // namespace zavaz3
