// SPDX-License-Identifier: GPL-3.0-or-later
#include "share/ExportMerge.h"

#include <set>
#include <vector>

namespace zavaz3 {

namespace {

// Skips empty lines and drops one trailing CR. It returns false only at the end of the stream.
bool LineRead(std::istream& in, std::string& line) {
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) return true;
  }
  return false;
}

}  // namespace

// One pass over the stream. Lines without a readable time are skipped.
std::optional<ExportSpan> ExportSpanRead(std::istream& in) {
  std::optional<ExportSpan> span;
  std::string line;
  while (LineRead(in, line)) {
    const std::optional<SysSeconds> time = ExportLineTime(line);
    if (!time) continue;
    if (!span) span = ExportSpan{*time, *time};
    span->newest = std::max(span->newest, *time);
    span->oldest = std::min(span->oldest, *time);
  }
  return span;
}

MergeCounts ExportMerge(std::span<std::istream* const> inputs, std::ostream& out,
                        std::string_view line_end, const MergeWritten& written) {
  MergeCounts counts;
  // Holds one pending line per input, so memory grows with the number of inputs, not with their
  // length.
  std::vector<std::optional<ExportLine>> heads(inputs.size());
  const auto advance = [&](std::size_t k) {
    std::string line;
    heads[k].reset();
    if (LineRead(*inputs[k], line)) heads[k] = ExportLine{std::move(line)};
  };
  for (std::size_t k = 0; k < inputs.size(); ++k) advance(k);
  std::string second;          // the time of the lines written last
  std::set<std::string> keys;  // of the lines written in that second
  for (;;) {
    std::optional<std::size_t> pick;
    for (std::size_t k = 0; k < heads.size(); ++k) {
      // The strict ">" keeps the lower index on a tie, so of equal times the earlier input goes
      // first.
      if (heads[k] && (!pick || heads[k]->Time() > heads[*pick]->Time())) pick = k;
    }
    if (!pick) break;
    const ExportLine& line = *heads[*pick];
    // Only lines of the same second are compared. Because every input is newest first, equal times
    // come out next to each other.
    if (line.Time() != second) {
      second = std::string(line.Time());
      keys.clear();
    }
    // insert reports false when the key was already written in this second.
    if (keys.insert(line.Key()).second) {
      out << line.text << line_end;
      ++counts.written;
      if (written) written(*pick, line.text);
    } else {
      ++counts.duplicates;
    }
    // Only the input whose line was just taken moves on.
    advance(*pick);
  }
  return counts;
}

}  // namespace zavaz3
