// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/DisplayHooks.h"
#include "core/SessionState.h"
#include "sources/ByteReader.h"

namespace zavaz3 {

enum class InputKind { Kiss, Satnogs, Unknown };

enum class LineEnds {
  Rewrite,  // the window: an export without CR LF is rewritten with them before it is read
  Keep,     // `zavaz3`: an input is never written; its lines read the same
};

// How much of a capture one step reads: a few milliseconds of work in the window, so that it
// answers the user between two steps.
inline constexpr std::size_t kLoadPieceSize = 1 << 16;

struct LoadInput {
  std::filesystem::path path;
  InputKind kind = InputKind::Kiss;
};

// What one step of one file did.
struct FileStep {
  bool finished = false;  // the file is read; the panel and the picture are up to date
  int refused = 0;        // telemetry frames past the record limit, not decoded
  int frames = 0;         // frames met; of an export, lines with a telemetry frame
  int used = 0;           // frames that gave a record, were refused or kept as an image block
  std::optional<std::string> failure;  // the file could not be read (on), with the reason
  bool rewrite_failed = false;         // it was read, but could not be rewritten with CR LF
  bool stops_load = false;             // the files after it are not read
};

// One file being read, a step at a time.
class FileRead {
 public:
  virtual ~FileRead() = default;
  virtual FileStep Step() = 0;
};

// A file that could not be read, or an export that could not be rewritten.
struct InputFailure {
  std::filesystem::path path;
  std::string reason;
  bool rewrite = false;       // could not be rewritten with CR LF line ends
  bool load_stopped = false;  // the files after it were not read
};

// What one step of a load did; the front end shows it as it sees fit.
struct LoadStep {
  bool done = false;  // nothing is left to read
  int decoded = 0;    // records appended by this step: the last `decoded` of the store
  int refused = 0;
  // The file being read has refused telemetry frames, in this step or before: the rest of it is
  // read for its image blocks only.
  bool past_limit = false;
  std::optional<InputFailure> failure;
  // The file this step ended: read to its end without a failure, it held no frame at all.
  std::optional<LoadInput> frameless;
  // The file this step ended: read to its end without a failure, it held frames, but none gave a
  // record, was refused past the record limit or held an image block.
  std::optional<LoadInput> recordless;
};

struct LoadOptions {
  LineEnds line_ends = LineEnds::Rewrite;
  InputOpener open = FileInputOpen;
  std::size_t piece_size = kLoadPieceSize;
};

// The files of one open command, read one after the other into the records, each by its own
// reader, a step at a time: the front end runs the steps (the window from its event loop, so
// that clicks, timer ticks and live frames are handled between two steps; the command in a
// loop). The paths become the file list of the load; each in turn becomes the current file and
// shows in the status line; the last that gave records names the exports (records_file_path).
// A step never spans two files. Ending a load early is destroying it.
class FileLoad {
 public:
  FileLoad(SessionState& state, DisplayHooks& hooks, std::vector<LoadInput> inputs,
           LoadOptions options = {});
  ~FileLoad();
  FileLoad(const FileLoad&) = delete;
  FileLoad& operator=(const FileLoad&) = delete;

  LoadStep Step();
  bool Done() const { return done_; }

 private:
  SessionState& state_;
  DisplayHooks& hooks_;
  std::vector<LoadInput> inputs_;
  LoadOptions options_;
  // The load's own frame state, carried from file to file: a live frame decoded between two
  // steps has its own.
  FrameState frame_;
  std::size_t next_ = 0;
  std::unique_ptr<FileRead> current_;
  int current_frames_ = 0;
  int current_used_ = 0;
  bool past_limit_ = false;  // of the current file
  bool done_ = false;
};

// Runs a load to its end, handing each step to on_step (when given).
template <class OnStep>
void LoadRun(FileLoad& load, OnStep&& on_step) {
  while (!load.Done()) on_step(load.Step());
}
inline void LoadRun(FileLoad& load) {
  LoadRun(load, [](const LoadStep&) {});
}

// What the window's open commands do before they ask for files, and `zavaz3` before it reads:
// panel reset, value boxes cleared, record count 0 (the records and image blocks stay), monitor
// cleared.
void OpenCommandReset(SessionState& state, DisplayHooks& hooks);

}  // namespace zavaz3
