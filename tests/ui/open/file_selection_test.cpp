// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/open/FileSelection.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/FakeFileDialog.h"
#include "support/RecordingHooks.h"

namespace zavaz3 {
namespace {

using namespace std::string_literals;
using testing::FakeFileDialog;
using testing::RecordingHooks;

// kSep is the platform's preferred path separator as a one-character string, so the expected paths
// are built the same way SelectionPaths joins a folder and a name.
const std::string kSep(1, static_cast<char>(std::filesystem::path::preferred_separator));

TEST(SelectionPaths, ResultTexts) {
  struct Row {
    const char* name;
    std::string result_text;
    std::vector<std::string> paths;
  };
  // The "s" literal keeps the embedded NULs, which a plain char literal would cut off at the first
  // NUL. In a multi-name result the text before the first NUL is the folder and each later piece
  // is a name. Paths come back sorted, and a folder that already ends in "/" still gets kSep
  // added.
  const Row rows[] = {
      {"one file is taken whole", "/caps/b.kss", {"/caps/b.kss"}},
      {"one file with blanks and dots", "/my caps/x.y z.kss", {"/my caps/x.y z.kss"}},
      {"picked b then A: A first",
       "/caps\0b.kss\0A.kss"s,
       {"/caps" + kSep + "A.kss", "/caps" + kSep + "b.kss"}},
      {"folder ending in a separator keeps both", "/caps/\0a.kss"s, {"/caps/" + kSep + "a.kss"}},
      {"trailing NULs add no empty name", "/caps\0a.kss\0\0"s, {"/caps" + kSep + "a.kss"}},
      {"nothing", "", {}},
  };
  for (const Row& row : rows) EXPECT_EQ(SelectionPaths(row.result_text), row.paths) << row.name;
}

class FileSelectionAsk : public ::testing::Test {
 protected:
  // One successful Ask first gives every test the known list "/old/one.kss" (kept). The hook calls
  // it made are then cleared, so each test sees only its own calls.
  FileSelectionAsk() {
    FakeFileDialog first("/old/one.kss");
    selection.Ask(first, hooks, kKissFilter);
    hooks.calls.clear();
  }
  FileSelection selection;
  RecordingHooks hooks;
  const std::vector<std::string> kept{"/old/one.kss"};
};

TEST_F(FileSelectionAsk, SelectionReplacesTheListAndShowsTheFilter) {
  FakeFileDialog dialog("/new\0b.csv\0a.csv"s);
  // A selection returns true and replaces the whole list. The filter reaches the dialog as one
  // string, and no hook is called.
  EXPECT_TRUE(selection.Ask(dialog, hooks, kSatnogsFilter));
  EXPECT_EQ(selection.Paths(),
            (std::vector<std::string>{"/new" + kSep + "a.csv", "/new" + kSep + "b.csv"}));
  EXPECT_EQ(dialog.filters,
            (std::vector<std::string>{"Log Files (*.csv)|*.csv|All Files (*.*)|*.*"}));
  EXPECT_TRUE(hooks.calls.empty());
}

TEST_F(FileSelectionAsk, OtherOutcomesKeepTheListAndEndTheCommand) {
  struct Row {
    const char* name;
    DialogOutcome outcome;
    std::string result_text;
    std::vector<std::string> calls;
  };
  const std::string too_many = "ShowMessage Es wurden zu viele Dateien ausgew\xE4hlt! [ ] ";
  // long_text is exactly kResultTextLimit bytes: 5 for "/caps", 1 for the NUL and limit minus 6 of
  // 'x'. The appended "y" puts it one over, which gets the same message as TooManyFiles.
  const std::string long_text = "/caps\0"s + std::string(kResultTextLimit - 6, 'x');
  const Row rows[] = {
      {"cancel", DialogOutcome::Cancel, "", {}},
      {"failure", DialogOutcome::Failure, "", {}},
      {"too many files", DialogOutcome::TooManyFiles, "", {too_many}},
      {"result text over the limit", DialogOutcome::Selection, long_text + "y", {too_many}},
      {"empty selection", DialogOutcome::Selection, "", {}},
  };
  for (const Row& row : rows) {
    hooks.calls.clear();
    FakeFileDialog dialog(row.outcome, row.result_text);
    // Each of these outcomes returns false and leaves the earlier list as it was.
    EXPECT_FALSE(selection.Ask(dialog, hooks, kKissFilter)) << row.name;
    EXPECT_EQ(selection.Paths(), kept) << row.name;
    EXPECT_EQ(hooks.calls, row.calls) << row.name;
  }
}

TEST_F(FileSelectionAsk, ResultTextAtTheLimitIsASelection) {
  // At exactly the limit the text still counts as a selection of one folder and one name, giving
  // one path.
  const std::string text = "/caps\0"s + std::string(kResultTextLimit - 6, 'x');
  ASSERT_EQ(text.size(), kResultTextLimit);
  FakeFileDialog dialog(text);
  EXPECT_TRUE(selection.Ask(dialog, hooks, kKissFilter));
  EXPECT_EQ(selection.Paths().size(), 1u);
}

}  // namespace
}  // namespace zavaz3
