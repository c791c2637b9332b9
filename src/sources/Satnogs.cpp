// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/Satnogs.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "core/FieldReaders.h"
#include "core/TelemetryDecoder.h"
#include "sources/ChunkedLines.h"
#include "sources/SatnogsNormalize.h"

namespace zavaz3 {

namespace {

constexpr std::size_t kTimestampLength = 19;
constexpr std::size_t kHexStart = 20;  // character 21, after the separator

std::string DecimalText(std::int64_t n) {
  char buffer[24];
  return {buffer, std::to_chars(buffer, buffer + sizeof buffer, n).ptr};
}

// The decimal text of the next number.
void DecimalIncrement(std::string& text) {
  for (auto digit = text.rbegin(); digit != text.rend(); ++digit) {
    if (*digit != '9') {
      ++*digit;
      return;
    }
    *digit = '0';
  }
  text.insert(text.begin(), '1');
}

// DuplicateKey(a) == DuplicateKey(b). Neighbouring lines mostly differ in their timestamps, which
// every key longer than the timestamp and separator holds whole.
bool SameKey(std::string_view a, std::string_view b) {
  if (a.size() > kHexStart && b.size() > kHexStart &&
      a.compare(0, kHexStart, b, 0, kHexStart) != 0) {
    return false;
  }
  return DuplicateKey(a) == DuplicateKey(b);
}

// What the forward pass over an export counts.
struct ExportTally {
  std::int64_t line_ends = -1;  // u; -1 for an empty text, which has no line at all
  std::int64_t kept = -1;       // a: lines 1..u that differ from the line before them
  std::int64_t size = 0;        // the bytes read
  std::optional<std::string> failure;
};

// u and a in one pass. Line 1 is always kept; fewer than two lines give a = u.
ExportTally ExportTallyRead(SeekableByteReader& input, std::string_view separator,
                            std::size_t chunk_size) {
  ForwardLines lines(input, separator, chunk_size);
  std::int64_t count = 0;
  std::int64_t kept = 0;
  std::optional<std::string_view> before;
  while (const std::optional<std::string_view> line = lines.Next()) {
    if (count == 1 || (count >= 2 && !SameKey(*line, *before))) ++kept;
    before = line;
    ++count;
  }
  ExportTally tally;
  if (lines.Failure()) {
    tally.failure = lines.Failure();
    return tally;
  }
  tally.line_ends = count - 1;
  tally.kept = tally.line_ends < 1 ? tally.line_ends : kept;
  tally.size = lines.BytesRead();
  return tally;
}

struct LineTaken {
  bool frame = false;    // the line held a telemetry frame (35 bytes)
  bool refused = false;  // which was refused past the record limit
};

// A line as far as its DuplicateKey, which holds all that is taken from it.
LineTaken LineTake(SessionState& state, DisplayHooks& hooks, std::string_view key) {
  state.frame_timestamp.assign(key.substr(0, kTimestampLength));
  // Current exports add columns after the frame, "…|848A…0000||Station": the key ends before.
  const std::string_view hex = key.size() > kHexStart ? key.substr(kHexStart) : std::string_view{};
  state.frame_hex.assign(hex);
  const std::size_t count = (hex.size() + 1) / 2;
  HexPairsRead(hex, state.frame.data() + 1, std::min(count, state.frame.size() - 1));
  if (count != kTelemetryFrameLength) return {};
  return {true, !DecodeTelemetryFrame(state, hooks)};
}

// Lines read in one step: a few milliseconds of work in the window.
constexpr int kLinesPerStep = 2048;

// One export read a step at a time: its monitor lines first, then the lines from the last to
// line 0, each decoded unless it repeats the line before it. The export is read twice in chunks,
// forward to count its lines and backward to decode them; an input that cannot be read at any
// offset (a pipe) is read whole into memory first.
class SatnogsExportReader : public FileRead {
 public:
  struct Options {
    std::string_view separator;  // what ends its lines; found by reading it when empty
    bool failure_stops_load = false;
    std::size_t chunk_size = kLineChunkSize;
  };

  // A null input, or one that cannot be read, reads as empty; its failure comes with the last
  // step. A failure part way through the decoding keeps the records decoded before it.
  SatnogsExportReader(SessionState& state, DisplayHooks& hooks, std::string path,
                      std::unique_ptr<ByteReader> input, std::optional<std::string> failure,
                      Options options)
      : state_(state),
        hooks_(hooks),
        path_(std::move(path)),
        input_(std::move(input)),
        failure_(std::move(failure)),
        options_(options) {}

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
      const std::optional<std::string_view> before = lines_->Next();
      if (lines_->Failure()) {
        failure_ = lines_->Failure();
        break;
      }
      hooks_.ProgressSetValue(++done_);
      if (!before || !SameKey(*line_, *before)) {
        const LineTaken taken = LineTake(state_, hooks_, DuplicateKey(*line_));
        step.frames += taken.frame ? 1 : 0;
        step.refused += taken.refused ? 1 : 0;
      }
      line_ = before;
    }
    if (line_ && !failure_) return step;
    hooks_.BusyCursor(false);
    hooks_.PanelRefreshAfterLoad();
    hooks_.ProgressShow(false);
    step.finished = true;
    step.failure = failure_;
    step.stops_load = failure_ && options_.failure_stops_load;
    return step;
  }

 private:
  void Start() {
    hooks_.BusyCursor(true);
    hooks_.ProgressShow(true);
    hooks_.MonitorAppend("file: " + path_ + "\r\n");
    const ExportTally tally = Tally();
    hooks_.MonitorAppend("records from SatNOGS: " + DecimalText(tally.line_ends) + "\r\n");
    // The counter showed each line compared: lines 2 to u.
    std::string counter = "2";
    for (std::int64_t i = 2; i <= tally.line_ends; ++i, DecimalIncrement(counter)) {
      hooks_.CounterSet(counter);
    }
    hooks_.MonitorAppend("after removing duplicates: " + DecimalText(tally.kept) + "\r\n\r\n");
    hooks_.ProgressSetMax(tally.line_ends + 1);
    if (!input_) return;
    lines_.emplace(*input_->Seekable(), tally.size, options_.separator, options_.chunk_size);
    line_ = lines_->Next();
    failure_ = lines_->Failure();
  }

  // Counts the lines; an input that cannot be read is let go and reads as empty.
  ExportTally Tally() {
    if (!input_) return {};
    if (!input_->Seekable()) {
      OpenedInput whole = SeekableInput(std::move(input_));
      input_ = std::move(whole.reader);
      if (!input_) failure_ = std::move(whole.failure);
    }
    if (input_ && options_.separator.empty()) {
      SeparatorFound found = SeparatorFind(*input_->Seekable(), options_.chunk_size);
      options_.separator = found.separator;
      if (found.failure) failure_ = std::move(found.failure);
    }
    ExportTally tally;
    if (input_ && !failure_) {
      tally = ExportTallyRead(*input_->Seekable(), options_.separator, options_.chunk_size);
    }
    if (tally.failure) failure_ = std::move(tally.failure);
    if (failure_) {
      input_.reset();
      return {};
    }
    return tally;
  }

  SessionState& state_;
  DisplayHooks& hooks_;
  std::string path_;
  std::unique_ptr<ByteReader> input_;
  std::optional<std::string> failure_;
  Options options_;
  std::optional<BackwardLines> lines_;
  std::optional<std::string_view> line_;  // the next line to decide on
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

std::string_view DuplicateKey(std::string_view line) {
  if (line.size() <= kHexStart) return line;
  return line.substr(0, line.find('|', kHexStart));
}

int SatnogsCsvRead(SessionState& state, DisplayHooks& hooks, const std::string& path,
                   std::string_view content, std::size_t chunk_size) {
  SatnogsExportReader::Options options;
  options.chunk_size = chunk_size;
  SatnogsExportReader read(state, hooks, path, std::make_unique<MemoryByteReader>(content),
                           std::nullopt, options);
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
    if (!normalized.input) {
      // Unreadable, or not written back: the rest of the list is not read.
      FileStep stop;
      stop.finished = true;
      stop.failure = std::move(normalized.failure);
      stop.rewrite_failed = normalized.rewrite_failed;
      stop.stops_load = true;
      return std::make_unique<FailedFileRead>(std::move(stop));
    }
    SatnogsExportReader::Options options;
    options.separator = normalized.separator;
    options.failure_stops_load = true;
    return std::make_unique<SatnogsExportReader>(state, hooks, path, std::move(normalized.input),
                                                 std::nullopt, options);
  }
  // Never written: an export that cannot be read is told, and reads as empty.
  OpenedInput input = open(path);
  std::optional<std::string> failure;
  if (!input.reader) failure = std::move(input.failure);
  return std::make_unique<SatnogsExportReader>(state, hooks, path, std::move(input.reader),
                                               std::move(failure), SatnogsExportReader::Options{});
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
