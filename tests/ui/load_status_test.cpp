// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LoadStatus.h"

#include <gtest/gtest.h>

namespace zavaz3 {
namespace {

// The limit passed to each StepText call; kLimitText is the message the rows expect once that
// limit is reached.
constexpr int kLimit = 100;
const std::string kLimitText =
    "Record limit of 100 reached: further telemetry frames are not decoded";

// Frameless sets only the frameless input; the expected wording follows its kind: Kiss reads "no
// KISS frame found", Satnogs "no telemetry frame found".
LoadStep Frameless(const std::string& path, InputKind kind) {
  LoadStep step;
  step.frameless = LoadInput{path, kind};
  return step;
}

// The rewrite flag switches "could not be read" to "could not be rewritten with CR LF line ends",
// and the stopped flag adds "; the load stopped here" after the reason.
LoadStep Failed(const std::string& path, bool rewrite, bool stopped) {
  LoadStep step;
  step.failure = InputFailure{path, "Is a directory", rewrite, stopped};
  return step;
}

// Done marks the step as the load's last, so StepText gives the closing summary rather than just
// what is new.
LoadStep Done(LoadStep step, bool past_limit = false) {
  step.done = true;
  step.past_limit = past_limit;
  return step;
}

TEST(LeftOutText, EachKindOfFileLeftOut) {
  LoadStep recordless;
  recordless.recordless = LoadInput{"r.kss", InputKind::Kiss};
  // A default step yields an empty string, and a recordless KISS input reads as "no telemetry
  // frame found", unlike a frameless one.
  const std::pair<LoadStep, std::string> rows[] = {
      {LoadStep{}, ""},
      {Frameless("a.kss", InputKind::Kiss), "a.kss: no KISS frame found"},
      {Frameless("a.csv", InputKind::Satnogs), "a.csv: no telemetry frame found"},
      {recordless, "r.kss: no telemetry frame found"},
      {Failed("d.csv", false, false), "d.csv could not be read: Is a directory"},
      {Failed("d.csv", true, true),
       "d.csv could not be rewritten with CR LF line ends: Is a directory; the load stopped here"},
  };
  for (const auto& [step, text] : rows) EXPECT_EQ(LeftOutText(step), text) << text;
}

// The status line after each step of one load: nothing new is a nullopt.
TEST(LoadStatus, StepTexts) {
  struct Row {
    const char* name;
    std::string end_text;  // TellAtEnd
    std::vector<LoadStep> steps;
    std::vector<std::optional<std::string>> shown;
  };
  // Refused frames past the limit, before the end, make the line add "; reading on for image
  // blocks" to the limit text.
  LoadStep refused;
  refused.refused = 3;
  refused.past_limit = true;
  // In the first row, a.kss is shown at once, the empty step gives nullopt, and the done step
  // joins both files with "; ".
  const Row rows[] = {
      {"files left out are named at once and all again at the end",
       "",
       {Frameless("a.kss", InputKind::Kiss), LoadStep{}, Done(Failed("b.kss", false, false))},
       {"a.kss: no KISS frame found", std::nullopt,
        "a.kss: no KISS frame found; b.kss could not be read: Is a directory"}},
      {"past the limit the file is read on, and the limit is told alone at the end",
       "",
       {refused, LoadStep{}, Done(LoadStep{}, true)},
       {kLimitText + "; reading on for image blocks", std::nullopt, kLimitText}},
      {"at the end what is left out takes the place of the limit",
       "",
       {refused, Done(Frameless("b.kss", InputKind::Kiss), true)},
       {kLimitText + "; reading on for image blocks", "b.kss: no KISS frame found"}},
      {"a download's result is told last, with what the load left out and refused",
       "fetched",
       {Frameless("a.csv", InputKind::Satnogs), Done(LoadStep{}, true)},
       {"a.csv: no telemetry frame found",
        "fetched; a.csv: no telemetry frame found; " + kLimitText}},
  };
  for (const Row& row : rows) {
    LoadStatus status;
    status.Begin();
    if (!row.end_text.empty()) status.TellAtEnd(row.end_text);
    std::vector<std::optional<std::string>> shown;
    // Steps go in order to one LoadStatus because it gathers what was left out across the steps of
    // a load.
    for (const LoadStep& step : row.steps) shown.push_back(status.StepText(step, kLimit));
    EXPECT_EQ(shown, row.shown) << row.name;
  }
}

TEST(LoadStatus, ANewLoadForgetsWhatTheLastLeftOutAndAnEndedOneItsEndText) {
  LoadStatus status;
  status.TellAtEnd("fetched");
  status.StepText(Frameless("a.kss", InputKind::Kiss), kLimit);
  status.Begin();
  status.ForgetEnd();
  // After Begin and ForgetEnd, neither a.kss nor "fetched" remains, so a done step with nothing in
  // it reports nothing new.
  EXPECT_EQ(status.StepText(Done(LoadStep{}), kLimit), std::nullopt);
}

}  // namespace
}  // namespace zavaz3
