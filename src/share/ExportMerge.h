// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "share/TelemetryFetch.h"

namespace zavaz3 {

// The newest and oldest time of the export's lines; nothing when no line has a time.
std::optional<ExportSpan> ExportSpanRead(std::istream& in);

struct MergeCounts {
  std::int64_t written = 0;
  std::int64_t duplicates = 0;  // lines left out: the same time, frame and observer again
};

// Merges exports that are each newest first into one, newest first, a line at a time: memory
// does not grow with them. Of lines with the same time, those of an earlier input come first;
// a line whose time, frame and observer an earlier line of the same second had is left out.
// Lines end as `line_end` says; a CR before an LF is no part of a line. `written`, when set, is
// told each line written (without its line end) and the index of its input.
using MergeWritten = std::function<void(std::size_t input, std::string_view line)>;
MergeCounts ExportMerge(std::span<std::istream* const> inputs, std::ostream& out,
                        std::string_view line_end, const MergeWritten& written = {});

}  // namespace zavaz3
