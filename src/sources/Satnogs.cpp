// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/Satnogs.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "core/FieldReaders.h"
#include "core/TelemetryDecoder.h"
#include "sources/ChunkedLines.h"
#include "sources/KissByteStream.h"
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

// u and a, counted a number of lines at a time. Line 1 is always kept; fewer than two lines give
// a = u.
class ExportCounter {
 public:
  ExportCounter(SeekableByteReader& input, std::string_view separator, std::size_t chunk_size)
      : lines_(input, separator, chunk_size) {}

  // Counts at most `lines` lines: the tally once the input is read, else nothing.
  std::optional<ExportTally> Step(int lines) {
    for (int k = 0; k < lines; ++k) {
      const std::optional<std::string_view> line = lines_.Next();
      if (!line) return Tally();
      // The line before stays valid until the line after this one is asked for.
      if (count_ == 1 || (count_ >= 2 && !SameKey(*line, before_))) ++kept_;
      before_ = *line;
      ++count_;
    }
    return std::nullopt;
  }

 private:
  ExportTally Tally() const {
    ExportTally tally;
    if (lines_.Failure()) {
      tally.failure = lines_.Failure();
      return tally;
    }
    tally.line_ends = count_ - 1;
    tally.kept = tally.line_ends < 1 ? tally.line_ends : kept_;
    tally.size = lines_.BytesRead();
    return tally;
  }

  ForwardLines lines_;
  std::int64_t count_ = 0;
  std::int64_t kept_ = 0;
  std::string_view before_;
};

struct LineTaken {
  bool frame = false;    // the line held a telemetry frame (35 or 101 bytes)
  bool refused = false;  // which was refused past the record limit
};

// A line's frame, from its DuplicateKey, and the station that heard it. A line of a live frame's
// length is a frame that a station of ours shared: decoded as its 35-byte lines are.
LineTaken LineTake(SessionState& state, FrameState& frame, DisplayHooks& hooks,
                   std::string_view line) {
  const std::string_view key = DuplicateKey(line);
  frame.timestamp.assign(key.substr(0, kTimestampLength));
  // Current exports add columns after the frame, "…|848A…0000||Station": the key ends before.
  const std::string_view hex = key.size() > kHexStart ? key.substr(kHexStart) : std::string_view{};
  frame.hex.assign(hex);
  const std::size_t count = (hex.size() + 1) / 2;
  HexPairsRead(hex, frame.bytes.data() + 1, std::min(count, frame.bytes.size() - 1));
  if (count != kTelemetryFrameLength && count != kLivePayloadLength) return {};
  return {true, !DecodeTelemetryFrame(state, frame, hooks, ExportObserver(line))};
}

// Lines read in one step: a few milliseconds of work in the window.
constexpr int kLinesPerStep = 2048;
// Lines counted in one step, which costs less a line than decoding it.
constexpr int kLinesCountedPerStep = 8 * kLinesPerStep;
// Counter texts shown in one step (the counter shows each line compared).
constexpr std::int64_t kCountersPerStep = 64 * kLinesPerStep;

// One export read a step at a time: brought to CR LF line ends first where asked, then its lines
// counted and its monitor lines shown, then the lines from the last to line 0, each decoded
// unless it repeats the line before it. The export is read twice in chunks, forward to count its
// lines and backward to decode them; an input that cannot be read at any offset (a pipe) is read
// whole into memory first.
class SatnogsExportReader : public FileRead {
 public:
  struct Options {
    std::string_view separator;  // what ends its lines; found by reading it when empty
    bool failure_stops_load = false;
    std::size_t chunk_size = kLineChunkSize;
  };

  // A null input, or one that cannot be read, reads as empty; its failure comes with the last
  // step. A failure part way through the decoding keeps the records decoded before it.
  SatnogsExportReader(SessionState& state, FrameState& frame, DisplayHooks& hooks,
                      std::filesystem::path path, std::unique_ptr<ByteReader> input,
                      std::optional<std::string> failure, Options options)
      : state_(state),
        frame_(frame),
        hooks_(hooks),
        path_(std::move(path)),
        input_(std::move(input)),
        failure_(std::move(failure)),
        options_(options) {}

  // The export at the path, brought to CR LF line ends before it is read; one that cannot be
  // read or written back ends the load.
  SatnogsExportReader(SessionState& state, FrameState& frame, DisplayHooks& hooks,
                      std::filesystem::path path)
      : SatnogsExportReader(state, frame, hooks, path, nullptr, std::nullopt, {}) {
    normalizer_.emplace(path_);
    options_.failure_stops_load = true;
  }

  FileStep Step() override {
    if (normalizer_) return Normalize();
    if (!started_) {
      started_ = true;
      Start();
      return {};
    }
    if (!counted_) {
      Count();
      return {};
    }
    if (announced_ < announce_to_) {
      Announce();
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
        const LineTaken taken = LineTake(state_, frame_, hooks_, *line_);
        step.frames += taken.frame ? 1 : 0;
        step.used += taken.frame ? 1 : 0;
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
  // One piece of the rewrite with CR LF line ends; nothing is shown until it is done.
  FileStep Normalize() {
    std::optional<NormalizedCsv> normalized = normalizer_->Step();
    if (!normalized) return {};
    normalizer_.reset();
    if (!normalized->input) {
      // Unreadable, or not written back: the rest of the list is not read.
      FileStep stop;
      stop.finished = true;
      stop.failure = std::move(normalized->failure);
      stop.rewrite_failed = normalized->rewrite_failed;
      stop.stops_load = true;
      return stop;
    }
    input_ = std::move(normalized->input);
    options_.separator = normalized->separator;
    return {};
  }

  // Shows that the export is read and gets it ready to be counted; an input that cannot be read
  // is let go and reads as empty.
  void Start() {
    hooks_.BusyCursor(true);
    hooks_.ProgressShow(true);
    hooks_.MonitorAppend("file: " + path_.string() + "\r\n");
    if (!input_) {
      CountEnd({});
      return;
    }
    if (!input_->Seekable()) {
      OpenedInput whole = SeekableInput(std::move(input_));
      input_ = std::move(whole.reader);
      if (!input_) {
        failure_ = std::move(whole.failure);
        CountEnd({});
        return;
      }
    }
    if (options_.separator.empty()) {
      search_.emplace(*input_->Seekable(), options_.chunk_size);
    } else {
      CountStart();
    }
  }

  void CountStart() {
    counter_.emplace(*input_->Seekable(), options_.separator, options_.chunk_size);
  }

  // One chunk of the search for the separator, or a number of lines counted.
  void Count() {
    if (search_) {
      std::optional<SeparatorFound> found = search_->Step();
      if (!found) return;
      search_.reset();
      options_.separator = found->separator;
      if (found->failure) {
        failure_ = std::move(found->failure);
        CountEnd({});
      } else {
        CountStart();
      }
      return;
    }
    std::optional<ExportTally> tally = counter_->Step(kLinesCountedPerStep);
    if (!tally) return;
    counter_.reset();
    if (tally->failure) {
      failure_ = std::move(tally->failure);
      CountEnd({});
      return;
    }
    CountEnd(*tally);
  }

  void CountEnd(const ExportTally& tally) {
    counted_ = true;
    if (failure_) input_.reset();
    tally_ = failure_ ? ExportTally{} : tally;
    hooks_.MonitorAppend("records from SatNOGS: " + DecimalText(tally_.line_ends) + "\r\n");
    announce_to_ = tally_.line_ends;
    if (announce_to_ < 2) AnnounceEnd();
  }

  // The counter shows each line compared, lines 2 to u, some of them a step.
  void Announce() {
    const std::int64_t last = std::min(announce_to_, announced_ + kCountersPerStep);
    for (; announced_ < last; DecimalIncrement(counter_text_)) {
      hooks_.CounterSet(counter_text_);
      ++announced_;
    }
    if (announced_ == announce_to_) AnnounceEnd();
  }

  void AnnounceEnd() {
    announce_to_ = announced_;
    hooks_.MonitorAppend("after removing duplicates: " + DecimalText(tally_.kept) + "\r\n\r\n");
    hooks_.ProgressSetMax(tally_.line_ends + 1);
    if (!input_) return;
    lines_.emplace(*input_->Seekable(), tally_.size, options_.separator, options_.chunk_size);
    line_ = lines_->Next();
    failure_ = lines_->Failure();
  }

  SessionState& state_;
  FrameState& frame_;
  DisplayHooks& hooks_;
  std::filesystem::path path_;
  std::optional<CsvNormalizer> normalizer_;
  std::unique_ptr<ByteReader> input_;
  std::optional<std::string> failure_;
  Options options_;
  std::optional<SeparatorSearch> search_;
  std::optional<ExportCounter> counter_;
  ExportTally tally_;
  std::string counter_text_ = "2";
  std::int64_t announced_ = 1;  // the counter has shown lines 2 to announced_
  std::int64_t announce_to_ = 1;
  std::optional<BackwardLines> lines_;
  std::optional<std::string_view> line_;  // the next line to decide on
  std::int64_t done_ = 0;
  bool started_ = false;
  bool counted_ = false;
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

std::string_view ExportObserver(std::string_view line) {
  if (line.size() <= kHexStart) return {};
  std::size_t at = kHexStart;  // the frame's column, after the time and its separator
  for (int column = 0; column < 2; ++column) {
    at = line.find('|', at);
    if (at == std::string_view::npos) return {};
    ++at;
  }
  std::string_view observer = line.substr(at);
  observer = observer.substr(0, observer.find('|'));
  while (!observer.empty() && (observer.back() == '\r' || observer.back() == '\n')) {
    observer.remove_suffix(1);
  }
  return observer;
}

SatnogsLineTaken SatnogsLineDecode(SessionState& state, FrameState& frame, DisplayHooks& hooks,
                                   std::string_view line) {
  const LineTaken taken = LineTake(state, frame, hooks, line);
  return {taken.frame, taken.refused};
}

int SatnogsCsvRead(SessionState& state, FrameState& frame, DisplayHooks& hooks,
                   const std::filesystem::path& path, std::string_view content,
                   std::size_t chunk_size) {
  SatnogsExportReader::Options options;
  options.chunk_size = chunk_size;
  SatnogsExportReader read(state, frame, hooks, path, std::make_unique<MemoryByteReader>(content),
                           std::nullopt, options);
  int refused = 0;
  for (FileStep step; !step.finished;) {
    step = read.Step();
    refused += step.refused;
  }
  return refused;
}

std::unique_ptr<FileRead> SatnogsFileRead(SessionState& state, FrameState& frame,
                                          DisplayHooks& hooks, const std::filesystem::path& path,
                                          LineEnds line_ends, const InputOpener& open) {
  if (line_ends == LineEnds::Rewrite) {
    return std::make_unique<SatnogsExportReader>(state, frame, hooks, path);
  }
  // Never written: an export that cannot be read is told, and reads as empty.
  OpenedInput input = open(path);
  std::optional<std::string> failure;
  if (!input.reader) failure = std::move(input.failure);
  return std::make_unique<SatnogsExportReader>(state, frame, hooks, path, std::move(input.reader),
                                               std::move(failure), SatnogsExportReader::Options{});
}

}  // namespace zavaz3
