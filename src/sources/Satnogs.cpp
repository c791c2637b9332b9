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

struct LineTaken {
  bool frame = false;    // the line held a telemetry frame (35 bytes)
  bool refused = false;  // which was refused past the record limit
};

LineTaken LineTake(SessionState& state, DisplayHooks& hooks, std::string_view line) {
  state.frame_timestamp.assign(line.substr(0, kTimestampLength));
  std::string_view hex = line.size() > kHexStart ? line.substr(kHexStart) : std::string_view{};
  // Current exports add columns after the frame: "…|848A…0000||Station".
  hex = hex.substr(0, hex.find('|'));
  state.frame_hex.assign(hex);
  const std::size_t count = (hex.size() + 1) / 2;
  for (std::size_t j = 1; j <= count && j < state.frame.size(); ++j) {
    state.frame[j] = static_cast<std::uint8_t>(HexPairValue(hex.substr(2 * (j - 1), 2)));
  }
  if (count != kTelemetryFrameLength) return {};
  return {true, !DecodeTelemetryFrame(state, hooks)};
}

// Lines read in one step: a few milliseconds of work in the window.
constexpr int kLinesPerStep = 2048;

// One export read a step at a time: its monitor lines first, then the lines from the last to
// line 0, each decoded unless it repeats the line before it.
class SatnogsExportReader : public FileRead {
 public:
  // An export that could not be read reads as empty; its failure comes with the last step.
  SatnogsExportReader(SessionState& state, DisplayHooks& hooks, std::string path, std::string owned,
                      std::string_view content, std::optional<std::string> failure = std::nullopt)
      : state_(state),
        hooks_(hooks),
        path_(std::move(path)),
        failure_(std::move(failure)),
        owned_(std::move(owned)),
        content_(owned_.empty() ? content : std::string_view(owned_)),
        lines_(content_) {}

  FileStep Step() override {
    if (!started_) {
      started_ = true;
      Start();
      return {};
    }
    FileStep step;
    // From the last line to line 0, so that record 1 is the last decoded line; a line that
    // repeats the line before it is left to that line.
    for (int k = 0; k < kLinesPerStep && line_; ++k) {
      const std::optional<std::string_view> before = lines_.Next();
      hooks_.ProgressSetValue(++done_);
      if (!before || DuplicateKey(*line_) != DuplicateKey(*before)) {
        const LineTaken taken = LineTake(state_, hooks_, *line_);
        step.frames += taken.frame ? 1 : 0;
        step.refused += taken.refused ? 1 : 0;
      }
      line_ = before;
    }
    if (line_) return step;
    hooks_.BusyCursor(false);
    hooks_.PanelRefreshAfterLoad();
    hooks_.ProgressShow(false);
    step.finished = true;
    step.failure = failure_;
    return step;
  }

 private:
  void Start() {
    hooks_.BusyCursor(true);
    hooks_.ProgressShow(true);
    hooks_.MonitorAppend("file: " + path_ + "\r\n");
    const std::int64_t u = LineEndCount(content_);
    hooks_.MonitorAppend("records from SatNOGS: " + DecimalText(u) + "\r\n");
    const std::int64_t a = KeptLineCount(content_, u, hooks_);
    hooks_.MonitorAppend("after removing duplicates: " + DecimalText(a) + "\r\n\r\n");
    hooks_.ProgressSetMax(u + 1);
    line_ = lines_.Next();
  }

  SessionState& state_;
  DisplayHooks& hooks_;
  std::string path_;
  std::optional<std::string> failure_;
  std::string owned_;
  std::string_view content_;
  LinesBackward lines_;
  std::optional<std::string_view> line_;
  std::int64_t done_ = 0;
  bool started_ = false;
};

// A step that ends a file at once.
class FailedFileRead : public FileRead {
 public:
  explicit FailedFileRead(FileStep step) : step_(std::move(step)) {}
  FileStep Step() override { return step_; }

 private:
  FileStep step_;
};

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
    return {std::nullopt, std::move(*failure), true};
  }
  return {std::move(content), {}};  // its lines split at LF are the rewritten file's lines
}

int SatnogsCsvRead(SessionState& state, DisplayHooks& hooks, const std::string& path,
                   std::string_view content) {
  SatnogsExportReader read(state, hooks, path, {}, content);
  int refused = 0;
  for (FileStep step; !step.finished;) {
    step = read.Step();
    refused += step.refused;
  }
  return refused;
}

std::unique_ptr<FileRead> SatnogsFileRead(SessionState& state, DisplayHooks& hooks,
                                          const std::string& path, LineEnds line_ends,
                                          const InputOpener& open) {
  if (line_ends == LineEnds::Rewrite) {
    NormalizedCsv normalized = SatnogsCsvNormalize(path);
    if (!normalized.content) {
      // Unreadable, or not written back: the rest of the list is not read.
      FileStep stop;
      stop.finished = true;
      stop.failure = std::move(normalized.failure);
      stop.rewrite_failed = normalized.rewrite_failed;
      stop.stops_load = true;
      return std::make_unique<FailedFileRead>(std::move(stop));
    }
    return std::make_unique<SatnogsExportReader>(state, hooks, path, std::move(*normalized.content),
                                                 std::string_view());
  }
  // Never written: an export that cannot be read is told, and reads as empty.
  std::optional<std::string> failure;
  std::string content;
  OpenedInput input = open(path);
  if (input.reader) {
    WholeInput whole = ReadWhole(*input.reader);
    failure = std::move(whole.failure);
    if (!failure) content = std::move(whole.bytes);
  } else {
    failure = std::move(input.failure);
  }
  return std::make_unique<SatnogsExportReader>(state, hooks, path, std::move(content),
                                               std::string_view(), std::move(failure));
}

std::unique_ptr<FileLoad> OpenSatnogsCsvCommand(SessionState& state, DisplayHooks& hooks,
                                                FileSelection& selection, FileDialog& dialog) {
  OpenCommandReset(state, hooks);
  if (!selection.Ask(dialog, hooks, kSatnogsFilter)) return nullptr;
  std::vector<LoadInput> inputs;
  for (const std::string& path : selection.Paths()) inputs.push_back({path, InputKind::Satnogs});
  return std::make_unique<FileLoad>(state, hooks, std::move(inputs));
}

}  // namespace zavaz3
