// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/FileOrder.h"

#include <gtest/gtest.h>

namespace zavaz3 {
namespace {

TEST(SortFileList, AscendingWithLettersWithoutCase) {
  std::vector<std::string> paths = {"d/b.kss",  "d/A.kss", "d/a.kss", "d/_x.kss",
                                    "d/B2.kss", "D/c.kss", "d/a"};
  SortFileList(paths);
  // Case is ignored in the directory too, so "D/c.kss" comes last; "_" sorts before letters, and
  // "d/a" comes before "d/A.kss", which it prefixes.
  EXPECT_EQ(paths, (std::vector<std::string>{"d/_x.kss", "d/a", "d/A.kss", "d/a.kss", "d/b.kss",
                                             "d/B2.kss", "D/c.kss"}));
}

}  // namespace
}  // namespace zavaz3
