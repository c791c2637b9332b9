// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/QtFileDialog.h"

#include <gtest/gtest.h>

namespace zavaz3 {
namespace {

// "*.*" becomes "*". Patterns joined with ";" become one filter whose patterns are separated by
// blanks. An empty filter string gives no filters.
TEST(QtFileDialog, FilterPairsBecomeNameFiltersWithEveryFileForStarDotStar) {
  EXPECT_EQ(QtNameFilters(kKissFilter), (QStringList{"KISS Files (*.kss)", "All Files (*)"}));
  EXPECT_EQ(QtNameFilters(kSatnogsFilter), (QStringList{"Log Files (*.csv)", "All Files (*)"}));
  EXPECT_EQ(QtNameFilters("Captures|*.kss;*.kiss"), QStringList{"Captures (*.kss *.kiss)"});
  EXPECT_EQ(QtNameFilters(""), QStringList{});
}

TEST(QtFileDialog, SelectedFilesBecomeTheResultText) {
  struct Case {
    const char* label;
    QStringList files;
    DialogOutcome outcome;
    std::string text;
  };
  // Several files give the folder, then each name after a NUL, in the order given. A root folder
  // stays "/". Files from two folders cannot share one folder and fail. Non-ASCII names come out
  // as UTF-8.
  const Case cases[] = {
      {"none", {}, DialogOutcome::Cancel, ""},
      {"one", {"/caps/b.kss"}, DialogOutcome::Selection, "/caps/b.kss"},
      {"several",
       {"/caps/b.kss", "/caps/A.kss"},
       DialogOutcome::Selection,
       std::string("/caps\0b.kss\0A.kss", 17)},
      {"in the root",
       {"/x.kss", "/y.kss"},
       DialogOutcome::Selection,
       std::string("/\0x.kss\0y.kss", 13)},
      {"two folders", {"/a/x.kss", "/b/y.kss"}, DialogOutcome::Failure, ""},
      {"utf-8 names",
       {QString::fromUtf8("/caps/\u00FC.kss")},
       DialogOutcome::Selection,
       "/caps/\xC3\xBC.kss"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const DialogAnswer answer = AnswerFor(c.files);
    EXPECT_EQ(answer.outcome, c.outcome);
    EXPECT_EQ(answer.result_text, c.text);
  }
}

}  // namespace
}  // namespace zavaz3
