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

// The text with every LF turned into CR LF when it holds no CR LF at all; otherwise unchanged.
std::string CrLfNormalized(std::string_view content);

// Brings the export at path to CR LF line ends in place (through a temporary file renamed over
// it). False when the file exists but could not be read or written back.
bool SatnogsCsvNormalize(const std::string& path);

// The kept lines 1..a (element 0 is kept line 1) of lines 0..u: line 0 is never kept, and a line
// equal to the kept line before it is dropped. The counter shows the progress. Fewer than two
// lines give none.
std::vector<std::string_view> ConsecutiveDuplicatesDrop(const std::vector<std::string_view>& lines,
                                                        DisplayHooks& hooks);

// Decodes an export's content (already read) as the reader does.
void SatnogsCsvDecode(SessionState& state, DisplayHooks& hooks, const std::string& path,
                      std::string_view content);

// Reads and decodes one export file (an unreadable file counts as empty).
void SatnogsCsvRead(SessionState& state, DisplayHooks& hooks, const std::string& path);

// "Open SatNOGS CSV": resets, asks for files, normalises each to CR LF and reads it.
void OpenSatnogsCsvCommand(SessionState& state, DisplayHooks& hooks, FileSelection& selection,
                           FileDialog& dialog);

}  // namespace zavaz3
