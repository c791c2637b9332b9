// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/FileSync.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "support/BrokenPipe.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"
#include "system/FileOpen.h"

namespace zavaz3 {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

TEST(FileDataSync, AFileOnTheDiskOrTheErrno) {
  TempFolder dir;
  std::FILE* file = FileOpen(dir.Path() / "day.csv", "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("still in the C library's buffer", file);
  EXPECT_EQ(FileDataSync(file), 0);
  std::fclose(file);
  EXPECT_EQ(TempFolder::Read(dir.File("day.csv")), "still in the C library's buffer");

  // A pipe takes no sync; what is still buffered for one without reader cannot even go out.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::FILE* pipe = ::fdopen(fds[1], "wb");
  EXPECT_EQ(FileDataSync(pipe), EINVAL);
  std::fclose(pipe);
  ::close(fds[0]);
  const testing::BrokenPipe broken;
  std::fputs("lost", broken.File());
  EXPECT_EQ(FileDataSync(broken.File()), EPIPE);
}

TEST(FolderSync, AFolderOnTheDiskOrTheErrno) {
  TempFolder dir;
  dir.Write("file.csv", "");
  fs::create_directory(dir.File("unlisted"));
  fs::permissions(dir.File("unlisted"), fs::perms(0333));
  struct Row {
    fs::path folder;
    int error;
  };
  const Row rows[] = {
      {dir.Path(), 0},
      {"", 0},  // the current folder, where a relative file name lands
      {dir.Path() / "missing", ENOENT},
      {dir.Path() / "file.csv", ENOTDIR},
  };
  for (const Row& row : rows) EXPECT_EQ(FolderSync(row.folder), row.error) << row.folder;
  // A folder the user may write to but not read offers no sync; a file renamed into it stays.
  EXPECT_EQ(testing::RunUnprivileged([&] { return FolderSync(dir.Path() / "unlisted"); }), 0);
}

}  // namespace
}  // namespace zavaz3
