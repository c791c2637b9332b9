// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/Satnogs.h"

#include <charconv>
#include <filesystem>
#include <utility>

#include "core/FieldReaders.h"
#include "core/TelemetryDecoder.h"
#include "output/OutputFile.h"
#include "sources/FileContent.h"

namespace zavaz3 {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTimestampLength = 19;
constexpr std::size_t kHexStart = 20;  // character 21, after the separator
constexpr std::string_view kCrLf = "\r\n";

// The text with every LF written as CR LF.
void CrLfWrite(std::ostream& out, std::string_view content) {
  std::size_t start = 0;
  for (std::size_t at; (at = content.find('\n', start)) != std::string_view::npos; start = at + 1) {
    out.write(content.data() + start, static_cast<std::streamsize>(at - start));
    out.write(kCrLf.data(), static_cast<std::streamsize>(kCrLf.size()));
  }
  out.write(content.data() + start, static_cast<std::streamsize>(content.size() - start));
}

// Rewrites the file with CR LF line ends as every output is written; the reason when that could
// not be done.
std::optional<std::string> CrLfRewrite(const std::string& path, std::string_view content) {
  OutputFile file(path, OutputMode::kCreate);
  if (!file.Failure()) CrLfWrite(file.Stream(), content);
  return file.Close();
}

// The lines of a text from the last to line 0, as views into it.
class LinesBackward {
 public:
  explicit LinesBackward(std::string_view text)
      : text_(text), separator_(LineSeparator(text)), end_(text.size()), more_(!text.empty()) {}

  std::optional<std::string_view> Next() {
    if (!more_) return std::nullopt;
    const std::size_t at = end_ >= separator_.size()
                               ? text_.rfind(separator_, end_ - separator_.size())
                               : std::string_view::npos;
    const std::size_t start = at == std::string_view::npos ? 0 : at + separator_.size();
    const std::string_view line = text_.substr(start, end_ - start);
    more_ = at != std::string_view::npos;
    end_ = at;
    return line;
  }

 private:
  std::string_view text_;
  std::string_view separator_;
  std::size_t end_;
  bool more_;
};

std::string DecimalText(std::int64_t n) {
  char buffer[24];
  return {buffer, std::to_chars(buffer, buffer + sizeof buffer, n).ptr};
}

// u: the number of line ends; -1 for an empty text, which has no line at all.
std::int64_t LineEndCount(std::string_view content) {
  if (content.empty()) return -1;
  const std::string_view separator = LineSeparator(content);
  std::int64_t count = 0;
  for (std::size_t at = content.find(separator); at != std::string_view::npos;
       at = content.find(separator, at + separator.size())) {
    ++count;
  }
  return count;
}

// a: lines 1..u that differ from the line before them, line 1 always; the counter shows each
// line compared. Fewer than two lines give u.
std::int64_t KeptLineCount(std::string_view content, std::int64_t u, DisplayHooks& hooks) {
  if (u < 1) return u;
  const std::string_view separator = LineSeparator(content);
  std::int64_t kept = 0;
  std::string_view before;
  std::size_t start = 0;
  for (std::int64_t i = 0; i <= u; ++i) {
    const std::size_t at = content.find(separator, start);
    const std::string_view line = content.substr(start, at - start);
    if (i == 1) {
      kept = 1;
    } else if (i >= 2) {
      if (DuplicateKey(line) != DuplicateKey(before)) ++kept;
      hooks.CounterSet(DecimalText(i));
    }
    before = line;
    start = at + separator.size();
  }
  return kept;
}

void LineTake(SessionState& state, DisplayHooks& hooks, std::string_view line) {
  state.frame_timestamp.assign(line.substr(0, kTimestampLength));
  std::string_view hex = line.size() > kHexStart ? line.substr(kHexStart) : std::string_view{};
  // Current exports add columns after the frame: "…|848A…0000||Station".
  hex = hex.substr(0, hex.find('|'));
  state.frame_hex.assign(hex);
  const std::size_t count = (hex.size() + 1) / 2;
  for (std::size_t j = 1; j <= count && j < state.frame.size(); ++j) {
    state.frame[j] = static_cast<std::uint8_t>(HexPairValue(hex.substr(2 * (j - 1), 2)));
  }
  if (count == kTelemetryFrameLength) DecodeTelemetryFrame(state, hooks);
}

}  // namespace

std::string_view LineSeparator(std::string_view content) {
  return content.find(kCrLf) != std::string_view::npos ? kCrLf : std::string_view("\n");
}

std::string_view DuplicateKey(std::string_view line) {
  if (line.size() <= kHexStart) return line;
  return line.substr(0, line.find('|', kHexStart));
}

NormalizedCsv SatnogsCsvNormalize(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return {std::string(), {}};
  std::optional<std::string> content = ReadWholeFile(path, ec);
  if (!content) return {std::nullopt, ec.message()};
  if (LineSeparator(*content) == kCrLf || content->find('\n') == std::string::npos) {
    return {std::move(content), {}};
  }
  if (std::optional<std::string> failure = CrLfRewrite(path, *content)) {
    return {std::nullopt, std::move(*failure)};
  }
  return {std::move(content), {}};  // its lines split at LF are the rewritten file's lines
}

void SatnogsCsvRead(SessionState& state, DisplayHooks& hooks, const std::string& path,
                    std::string_view content) {
  hooks.BusyCursor(true);
  hooks.ProgressShow(true);
  hooks.MonitorAppend("file: " + path + "\r\n");
  hooks.PumpEvents();
  const std::int64_t u = LineEndCount(content);
  hooks.MonitorAppend("records from SatNOGS: " + DecimalText(u) + "\r\n");
  const std::int64_t a = KeptLineCount(content, u, hooks);
  hooks.MonitorAppend("after removing duplicates: " + DecimalText(a) + "\r\n\r\n");
  hooks.ProgressSetMax(u + 1);
  // From the last line to line 0, so that record 1 is the last decoded line; a line that repeats
  // the line before it is left to that line.
  LinesBackward lines(content);
  std::int64_t done = 0;
  for (std::optional<std::string_view> line = lines.Next(), before; line; line = before) {
    before = lines.Next();
    hooks.ProgressSetValue(++done);
    hooks.PumpEvents();
    if (!before || DuplicateKey(*line) != DuplicateKey(*before)) LineTake(state, hooks, *line);
  }
  hooks.BusyCursor(false);
  hooks.PanelRefreshAfterLoad();
  hooks.ProgressShow(false);
}

bool SatnogsFileRead(SessionState& state, DisplayHooks& hooks, const std::string& path,
                     LineEnds line_ends) {
  const std::optional<std::string> content = line_ends == LineEnds::Rewrite
                                                 ? SatnogsCsvNormalize(path).content
                                                 : ReadWholeFile(path).value_or(std::string());
  if (!content) {
    // Unreadable, or not written back: the rest of the list is not read, and the status line
    // says why the load stopped here.
    hooks.StatusSet(path + std::string(kSatnogsStoppedMessage));
    return false;
  }
  SatnogsCsvRead(state, hooks, path, *content);
  return true;
}

void SatnogsFilesRead(SessionState& state, DisplayHooks& hooks,
                      const std::vector<std::string>& paths, LineEnds line_ends) {
  SelectedFilesRead(state, hooks, paths, [&](const std::string& path) {
    return SatnogsFileRead(state, hooks, path, line_ends);
  });
}

void OpenSatnogsCsvCommand(SessionState& state, DisplayHooks& hooks, FileSelection& selection,
                           FileDialog& dialog) {
  OpenCommandReset(state, hooks);
  if (!selection.Ask(dialog, hooks, kSatnogsFilter)) return;
  // A copy: a command run while a file is pumping events may replace the list.
  const std::vector<std::string> paths = selection.Paths();
  SatnogsFilesRead(state, hooks, paths, LineEnds::Rewrite);
}

}  // namespace zavaz3
