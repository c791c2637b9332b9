// SPDX-License-Identifier: GPL-3.0-or-later
#include "influx/InfluxQueue.h"

#include <algorithm>

#include "influx/InfluxAnswer.h"
#include "share/SidsForm.h"

namespace zavaz3 {

namespace {

// The escape byte opens every escape pair that InfluxEntryAppend writes and InfluxEntryLinesAppend
// reads back.
constexpr char kEscape = '\x1B';
constexpr std::size_t kAnswerKept = 1000;  // bytes of a refusing answer kept in the file

}  // namespace

bool InfluxUrlValid(std::string_view url) {
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (url.size() > scheme.size() && url.starts_with(scheme)) return true;
  }
  return false;
}

void InfluxEntryAppend(std::string& entry, std::string_view lines) {
  // Only one trailing newline is dropped: "a\nb\n" becomes "a", ESC, "n", "b", and
  // InfluxEntryLinesAppend adds the last newline back.
  if (lines.ends_with('\n')) lines.remove_suffix(1);
  // Our lines hold no escape byte: then only the newlines are looked for, a memchr each.
  const bool escapes = lines.find(kEscape) != std::string_view::npos;
  for (std::size_t at = 0; at < lines.size();) {
    const std::size_t special = escapes ? lines.find_first_of("\n\x1B", at) : lines.find('\n', at);
    // When no special byte is left, special is npos and substr takes the rest of the text.
    entry.append(lines.substr(at, special - at));
    if (special == std::string_view::npos) break;
    entry.push_back(kEscape);
    entry.push_back(lines[special] == '\n' ? 'n' : 'e');
    at = special + 1;
  }
}

std::size_t InfluxEntryLinesAppend(std::string& body, std::string_view entry) {
  // Counting starts at one because the last line's newline is never encoded, so an empty entry
  // still gives one line, "\n".
  std::size_t lines = 1;
  for (std::size_t at = 0; at < entry.size();) {
    const std::size_t escape = entry.find(kEscape, at);
    body.append(entry.substr(at, escape - at));
    if (escape == std::string_view::npos) break;
    // An ESC at the very end, or followed by anything but "n", is restored as ESC itself.
    const char what = escape + 1 < entry.size() ? entry[escape + 1] : 'e';
    if (what == 'n') ++lines;
    body.push_back(what == 'n' ? '\n' : kEscape);
    // This can step past the end after a trailing ESC, which ends the loop.
    at = escape + 2;
  }
  body.push_back('\n');
  return lines;
}

bool InfluxRecordEntry(std::string& entry, std::string& lines, InfluxLines& points,
                       std::int64_t time_ms, const TelemetryRecord& record, InfluxSource source,
                       std::string_view station, std::span<const AlarmEvent> changes,
                       const LimitsTable* limits) {
  // Both are cleared first, so a false return leaves entry empty and no earlier text is reused.
  entry.clear();
  lines.clear();
  if (!points.RecordAppend(lines, time_ms, record.values, source, station)) return false;
  // Without a limits table the alarm changes are ignored and only the record's own line is
  // written.
  if (limits != nullptr) {
    for (const AlarmEvent& change : changes) {
      points.AlarmAppend(lines, time_ms, change, *limits, source, station);
    }
  }
  InfluxEntryAppend(entry, lines);
  return true;
}

AnswerVerdict InfluxSendJudged(const ShareAnswer& answer) {
  switch (InfluxAnswerJudged(answer.status, answer.body)) {
    case InfluxVerdict::Written:
      return AnswerVerdict::Accepted;
    case InfluxVerdict::Later:
      return AnswerVerdict::Retry;
    case InfluxVerdict::Refused:
      return AnswerVerdict::Rejected;
    case InfluxVerdict::SetupFault:
      // A setup fault is not mapped to any of the three verdicts and falls through to Unexpected.
      break;
  }
  return AnswerVerdict::Unexpected;
}

void InfluxRejectedAppend(std::string& out, std::chrono::system_clock::time_point time,
                          const ShareAnswer& answer, std::string_view body) {
  out.append("# ").append(SidsTimestampText(time)).append(" ");
  out.append(std::to_string(answer.status)).append(" ");
  out.append(AnswerOneLine(answer.body, kAnswerKept)).append("\n");
  out.append(body);
  // The batch ends with a newline, so the next appended batch starts with its own "#" line.
  if (!body.ends_with('\n')) out.push_back('\n');
}

}  // namespace zavaz3
