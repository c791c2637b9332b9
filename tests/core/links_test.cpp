// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Links.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/TempFolder.h"

namespace zavaz3 {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// link-1 -> link-2 -> ... -> link-<count> -> end.csv
void LinkChain(const TempFolder& dir, int count) {
  // Each link holds only the relative name of the next, so it resolves within the same folder;
  // end.csv itself is never created.
  for (int n = 1; n < count; ++n) {
    fs::create_symlink("link-" + std::to_string(n + 1), dir.Path() / ("link-" + std::to_string(n)));
  }
  fs::create_symlink("end.csv", dir.Path() / ("link-" + std::to_string(count)));
}

TEST(LinkTarget, WhereAWriteThroughThePathLands) {
  TempFolder dir;
  const fs::path d = dir.Path();
  dir.Write("plain.csv", "x");
  fs::create_directory(d / "store");
  fs::create_symlink("plain.csv", d / "relative");
  fs::create_symlink(d / "store" / "abs.csv", d / "absolute");
  fs::create_symlink("relative", d / "chain");
  fs::create_symlink("made.csv", d / "dangling");
  fs::create_symlink("../plain.csv", d / "store" / "up");
  fs::create_directory(d / "store" / "deep");
  fs::create_symlink("../plain.csv", d / "store" / "deep" / "up");
  fs::create_symlink("store/deep", d / "folder");
  struct Row {
    fs::path path;
    fs::path lands;
  };
  // LinkTarget gives the file that a write through the path would create or change. Plain and
  // missing paths stand as given, targets resolve against the link's own folder, and ".." is kept
  // rather than folded lexically.
  const Row rows[] = {
      {d / "plain.csv", d / "plain.csv"},
      {d / "missing.csv", d / "missing.csv"},
      {d / "relative", d / "plain.csv"},
      {d / "absolute", d / "store" / "abs.csv"},  // wherever the link lies
      {d / "chain", d / "plain.csv"},
      {d / "dangling", d / "made.csv"},                        // writing there creates it
      {d / "store" / "up", d / "store" / ".." / "plain.csv"},  // from the link's folder
      // The kernel takes ".." after the linked folder from store/deep (store/plain.csv), where a
      // lexical normal form would say plain.csv.
      {d / "folder" / "up", d / "folder" / ".." / "plain.csv"},
      {"relative-outside", "relative-outside"},
  };
  for (const Row& row : rows) {
    // ec starts out set to an error, so each row also shows that LinkTarget clears it on success.
    std::error_code ec = std::make_error_code(std::errc::io_error);
    EXPECT_EQ(LinkTarget(row.path, ec), row.lands) << row.path;
    EXPECT_FALSE(ec) << row.path;
  }
}

// The kernel follows kLinkHops links and no more: so do we.
TEST(LinkTarget, AsManyHopsAsTheKernelFollows) {
  // A chain of exactly kLinkHops must resolve; one link more must fail as the kernel does.
  for (const int count : {kLinkHops, kLinkHops + 1}) {
    SCOPED_TRACE(count);
    TempFolder dir;
    LinkChain(dir, count);
    std::error_code ec;
    const fs::path target = LinkTarget(dir.Path() / "link-1", ec);
    // The real open for writing is the reference LinkTarget is judged against; when it succeeds,
    // it creates end.csv.
    std::FILE* file = std::fopen(dir.File("link-1").c_str(), "wb");
    if (file != nullptr) std::fclose(file);
    if (count == kLinkHops) {
      EXPECT_EQ(target, dir.Path() / "end.csv");
      EXPECT_FALSE(ec);
      EXPECT_NE(file, nullptr);
    } else {
      // On failure the path is empty and ec names too many symbolic link levels, matching the
      // failed fopen.
      EXPECT_EQ(target, fs::path());
      EXPECT_EQ(ec, std::errc::too_many_symbolic_link_levels);
      EXPECT_EQ(file, nullptr);
    }
  }
}

TEST(LinkTarget, ALoopIsTooManyHops) {
  TempFolder dir;
  // Two links naming each other never reach a file, so they are reported in the same way as a
  // chain that is too long.
  fs::create_symlink("loop-b", dir.Path() / "loop-a");
  fs::create_symlink("loop-a", dir.Path() / "loop-b");
  std::error_code ec;
  EXPECT_EQ(LinkTarget(dir.Path() / "loop-a", ec), fs::path());
  EXPECT_EQ(ec, std::errc::too_many_symbolic_link_levels);
}

}  // namespace
}  // namespace zavaz3
