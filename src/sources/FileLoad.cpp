// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/FileLoad.h"

#include <utility>

#include "sources/Kiss.h"
#include "sources/Satnogs.h"

namespace zavaz3 {

FileLoad::FileLoad(SessionState& state, DisplayHooks& hooks, std::vector<LoadInput> inputs,
                   LoadOptions options)
    : state_(state), hooks_(hooks), inputs_(std::move(inputs)), options_(std::move(options)) {
  state_.input_paths.clear();
  state_.records_file_path.clear();  // the load replaces the records
  for (const LoadInput& input : inputs_) state_.input_paths.push_back(input.path);
  // An empty list is done at once, so Step never indexes inputs_ when there is nothing to read.
  done_ = inputs_.empty();
}

// A load ended early leaves no busy pointer and no progress bar behind.
FileLoad::~FileLoad() {
  // Only a file still in progress needs this, because current_ is reset as soon as a file reports
  // finished.
  if (!current_) return;
  hooks_.BusyCursor(false);
  hooks_.ProgressShow(false);
}

LoadStep FileLoad::Step() {
  LoadStep step;
  if (done_) {
    step.done = true;
    return step;
  }
  // A new reader is opened only between files, so one step never spans two files; the per-file
  // counters and past_limit_ start over here.
  if (!current_) {
    const LoadInput& input = inputs_[next_++];
    state_.current_file_path = input.path;
    current_frames_ = 0;
    current_used_ = 0;
    hooks_.StatusSet(input.path.string());
    past_limit_ = false;
    if (input.kind == InputKind::Satnogs) {
      current_ =
          SatnogsFileRead(state_, frame_, hooks_, input.path, options_.line_ends, options_.open);
    } else {
      current_ =
          KissCaptureRead(state_, frame_, hooks_, options_.open(input.path), options_.piece_size);
    }
  }
  const int count_before = state_.records.Count();
  FileStep file = current_->Step();
  // next_ was already advanced when this reader was opened, so next_ - 1 is its input.
  const LoadInput& input = inputs_[next_ - 1];
  // Records appended are counted as the store's growth across the step.
  step.decoded = state_.records.Count() - count_before;
  step.refused = file.refused;
  if (step.decoded > 0) state_.records_file_path = input.path;
  current_frames_ += file.frames;
  current_used_ += file.used;
  past_limit_ = past_limit_ || file.refused > 0;
  step.past_limit = past_limit_;
  if (!file.finished) return step;
  current_.reset();
  // A failure takes precedence: a file that failed is never reported as frameless or recordless.
  if (file.failure) {
    step.failure =
        InputFailure{input.path, std::move(*file.failure), file.rewrite_failed, file.stops_load};
  } else if (current_frames_ == 0) {
    step.frameless = input;
  } else if (current_used_ == 0) {
    step.recordless = input;
  }
  // stopping here skips every remaining input.
  done_ = file.stops_load || next_ == inputs_.size();
  step.done = done_;
  return step;
}

void OpenCommandReset(SessionState& state, DisplayHooks& hooks) {
  hooks.PanelReset();
  hooks.ValueBoxesClear();
  state.records.ResetCount();
  hooks.MonitorClear();
}

}  // namespace zavaz3
