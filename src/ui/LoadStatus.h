// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "sources/FileLoad.h"

namespace zavaz3 {

// What the status line tells of a file the step left out; empty when it left out none.
std::string LeftOutText(const LoadStep& step);

// The wording of a running load for the status line: what a step tells the user. A file left
// out is told at once; the next file's name then takes the status line, so at its end the load
// names every file it left out there again, each once.
class LoadStatus {
 public:
  // A new load: it has left out nothing yet.
  void Begin() { left_out_.clear(); }
  // Told once the load has ended, in place of its own last status (a download's result), with
  // what the load left out or refused.
  void TellAtEnd(std::string text) { end_text_ = std::move(text); }
  void ForgetEnd() { end_text_.clear(); }

  // The text the status line shows after the step, when the step has one to show.
  std::optional<std::string> StepText(const LoadStep& step, int record_limit);

 private:
  std::string left_out_;
  std::string end_text_;
};

}  // namespace zavaz3
