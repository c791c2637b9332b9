// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/DisplayHooks.h"
#include "core/SessionState.h"
#include "sources/FileLoad.h"
#include "ui/open/FileSelection.h"

namespace zavaz3 {

// A KISS capture ends in ".kss" or begins with a frame end byte (C0); a SatNOGS export ends in
// ".csv". Letters of the ending are compared without case.
InputKind InputKindOf(const std::string& path);

// The open dialog's filter for captures (kKissFilter) or exports (kSatnogsFilter).
std::string_view DialogFilter(InputKind kind);

// "Open KISS File" and "Open SatNOGS CSV": resets the panel, the value boxes, the record count
// and the monitor, asks for files of the kind and returns their load; nothing when none was
// chosen.
std::unique_ptr<FileLoad> OpenFileCommand(SessionState& state, DisplayHooks& hooks,
                                          FileSelection& selection, FileDialog& dialog,
                                          InputKind kind);

// Files named all at once (on the command line, dropped on the window) are opened as the open
// commands open a selection: one load of every capture and export among them, in the order of
// the file list, each file read by its own reader. Files of neither kind are named in a message
// and left out; when none is left, nothing changes and nothing is returned.
std::unique_ptr<FileLoad> OpenFilesCommand(SessionState& state, DisplayHooks& hooks,
                                           FileSelection& selection,
                                           std::vector<std::string> paths);

}  // namespace zavaz3
