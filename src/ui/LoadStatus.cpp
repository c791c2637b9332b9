// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LoadStatus.h"

#include <string_view>

#include "core/TelemetryDecoder.h"

namespace zavaz3 {

namespace {

constexpr std::string_view kReadingOnMessage = "; reading on for image blocks";

}  // namespace

std::string LeftOutText(const LoadStep& step) {
  if (step.frameless) {
    const LoadInput& input = *step.frameless;
    return input.path.string() + (input.kind == InputKind::Satnogs ? ": no telemetry frame found"
                                                                   : ": no KISS frame found");
  }
  if (step.recordless) return step.recordless->path.string() + ": no telemetry frame found";
  if (!step.failure) return {};
  const InputFailure& failure = *step.failure;
  std::string text = failure.path.string();
  text.append(failure.rewrite ? " could not be rewritten with CR LF line ends: "
                              : " could not be read: ");
  text.append(failure.reason);
  if (failure.load_stopped) text.append("; the load stopped here");
  return text;
}

std::optional<std::string> LoadStatus::StepText(const LoadStep& step, int record_limit) {
  std::optional<std::string> shown;
  // Past the record limit the rest of the file is still read for the picture: the status line
  // says so while that goes on, and tells the limit alone once the load is done.
  if (step.refused > 0 || (step.done && step.past_limit)) {
    shown = RecordLimitMessage(record_limit);
    if (!step.done) shown->append(kReadingOnMessage);
  }
  const std::string left_out = LeftOutText(step);
  if (!left_out.empty()) left_out_.append(left_out_.empty() ? "" : "; ").append(left_out);
  if (!left_out.empty() || (step.done && !left_out_.empty())) shown = left_out_;
  // What started the load is told last, with what the load left out or refused.
  if (step.done && !end_text_.empty()) {
    shown = end_text_;
    if (!left_out_.empty()) shown->append("; ").append(left_out_);
    if (step.past_limit) shown->append("; ").append(RecordLimitMessage(record_limit));
  }
  return shown;
}

}  // namespace zavaz3
