// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/OpenFiles.h"

#include <gtest/gtest.h>

#include "support/TempFolder.h"

namespace zavaz3 {
namespace {

// The extension decides the kind regardless of case, even for a missing file. With no known
// extension, content starting with a frame-end byte means KISS. Anything else is Unknown,
// including an empty or missing file.
TEST(InputKindOf, TheEndingDecidesElseAFrameEndAtTheStart) {
  testing::TempFolder folder;
  struct Case {
    const char* name;
    const char* content;  // nullptr: no such file
    InputKind kind;
  };
  const Case cases[] = {
      {"pass.kss", "", InputKind::Kiss},
      {"PASS.KSS", nullptr, InputKind::Kiss},  // a missing capture reads as empty, as from a dialog
      {"pass.csv", "timestamp,frame\r\n", InputKind::Satnogs},
      {"pass.Csv", nullptr, InputKind::Satnogs},
      {"pass-2024",
       "\xC0\x09"
       "2024",
       InputKind::Kiss},
      {"pass.bin", "\xC0", InputKind::Kiss},
      {"notes.txt", "a station log", InputKind::Unknown},
      {"empty", "", InputKind::Unknown},
      {"gone", nullptr, InputKind::Unknown},
      {"kss", "x", InputKind::Unknown},
  };
  for (const Case& c : cases) {
    // Cases without content get only a path in the folder, so InputKindOf meets a file that does
    // not exist.
    const std::string path = c.content ? folder.Write(c.name, c.content) : folder.File(c.name);
    EXPECT_EQ(InputKindOf(path), c.kind) << c.name;
  }
}

}  // namespace
}  // namespace zavaz3
