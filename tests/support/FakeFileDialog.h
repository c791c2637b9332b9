// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "ui/open/FileSelection.h"

namespace zavaz3::testing {

// Answers every question with the answer set up front and remembers the filters it was shown.
class FakeFileDialog : public FileDialog {
 public:
  DialogAnswer answer;
  std::vector<std::string> filters;

  FakeFileDialog() = default;
  explicit FakeFileDialog(std::string result_text)
      : answer{DialogOutcome::Selection, std::move(result_text)} {}
  FakeFileDialog(DialogOutcome outcome, std::string result_text = {})
      : answer{outcome, std::move(result_text)} {}

  DialogAnswer Ask(std::string_view filter) override {
    filters.emplace_back(filter);
    return answer;
  }
};

}  // namespace zavaz3::testing
