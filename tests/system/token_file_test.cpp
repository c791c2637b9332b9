// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/TokenFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

#include "support/TempFolder.h"

namespace zavaz3 {
namespace {

using testing::TempFolder;

// The expected texts name uid 65534 as the other owner, so they change with this value.
constexpr uid_t kNobody = 65534;

TEST(TokenFile, OnlyTheUsersOwnFileThatNoOneElseMayRead) {
  struct Case {
    const char* name;
    const char* content;  // nullptr: no file
    mode_t mode;
    bool others;  // the file belongs to another user
    std::string token;
    // Empty for the cases that read a token; two '%' in "chmod 600 %" both become the path.
    std::string why;  // "%" stands for the path
  };
  const Case cases[] = {
      {"the owner's only", "secret\n", 0600, false, "secret", ""},
      {"read-only, CR LF, a second line", "secret \r\nother\n", 0400, false, "secret", ""},
      {"no line end", "secret", 0600, false, "secret", ""},
      {"the group may read it", "secret\n", 0640, false, "",
       "% may be read by others than its owner: chmod 600 %"},
      {"anyone may read it", "secret\n", 0604, false, "",
       "% may be read by others than its owner: chmod 600 %"},
      {"the group may write it", "secret\n", 0620, false, "",
       "% may be read by others than its owner: chmod 600 %"},
      {"another user's", "secret\n", 0600, true, "",
       "% belongs to another user (uid 65534, not 0): a token file must be your own"},
      {"another user's that anyone may read", "secret\n", 0644, true, "",
       "% belongs to another user (uid 65534, not 0): a token file must be your own"},
      {"empty", "", 0600, false, "", "cannot read a token from %"},
      {"a blank first line", "\nsecret\n", 0600, false, "", "% holds no token"},
      {"missing", nullptr, 0600, false, "", "cannot read %: No such file or directory"},
  };
  TempFolder folder;
  // Each case gets its own file, so the mode or owner set for one case cannot leak into the next.
  int k = 0;
  for (const Case& c : cases) {
    const std::string name = "token-" + std::to_string(k++);
    // With null content only a path is taken, and the missing case expects no file there.
    const std::string path = c.content ? folder.Write(name, c.content) : folder.File(name);
    // The mode is set only on a written file, since chmod on a missing path would fail the
    // assertion.
    if (c.content != nullptr) {
      ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    }
    // Only the super-user can chown; a normal user skips the chown attempt and, like a failed
    // chown, skips the case with a notice.
    if (c.others && (::geteuid() != 0 || ::chown(path.c_str(), kNobody, kNobody) != 0)) {
      std::cerr << c.name << ": skipped, only the super-user can give a file away\n";
      continue;
    }
    // Starts empty, and the cases that read a token expect it to stay so.
    std::string why;
    const std::optional<std::string> token = TokenFileRead(path, why);
    std::string expected = c.why;
    for (std::size_t at; (at = expected.find('%')) != std::string::npos;) {
      expected.replace(at, 1, path);
    }
    // A missing token compares as "", matching the empty token of the failing cases.
    EXPECT_EQ(token.value_or(""), c.token) << c.name;
    EXPECT_EQ(why, expected) << c.name;
  }
}

}  // namespace
}  // namespace zavaz3
