// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/DisplayHooks.h"
#include "core/SessionState.h"
#include "sources/FileSelection.h"
#include "sources/KissStream.h"

namespace zavaz3 {

inline constexpr std::uint8_t kTimestampCommand = 9;

// Two passes: every FESC TFEND becomes FEND, then every FESC TFESC becomes FESC. Other bytes,
// a FESC before anything else included, pass unchanged.
std::vector<std::uint8_t> KissUnescape(std::span<const std::uint8_t> bytes);

// The same into a buffer that the caller reuses from frame to frame.
void KissUnescapeInto(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out);

// Everything the reader does with a capture already in memory: its frames, then the panel
// refresh and the picture.
void KissCaptureDecode(SessionState& state, DisplayHooks& hooks,
                       std::span<const std::uint8_t> capture);

// Reads one capture file in pieces, so that a capture of any size needs little memory:
// timestamps, telemetry frames, image blocks; then refreshes the panel and rebuilds the
// picture. The progress bar counts the bytes read. A file that cannot be read counts as empty.
void KissFileRead(SessionState& state, DisplayHooks& hooks, const std::string& path);

// The reading loop of both front ends: every path in order, each as the current file.
void KissFilesRead(SessionState& state, DisplayHooks& hooks, const std::vector<std::string>& paths);

// "Open KISS File": resets the panel, the value boxes, the record count and the monitor, asks for
// files and reads them.
void OpenKissFileCommand(SessionState& state, DisplayHooks& hooks, FileSelection& selection,
                         FileDialog& dialog);

}  // namespace zavaz3
