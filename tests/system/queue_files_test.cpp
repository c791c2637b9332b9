// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/QueueFiles.h"

#include <gtest/gtest.h>

#include "support/TempFolder.h"

namespace zavaz3 {
namespace {

// A sync runs on its own thread while the queue goes on: its file may be closed, or replaced by
// a compaction, before it runs.
TEST(QueueFolder, ASyncTaskOutlivesItsFile) {
  testing::TempFolder dir;
  const std::unique_ptr<QueueFolder> folder = QueueFolderAt(dir.Path());
  int error = -1;
  std::unique_ptr<QueueFile> file = folder->Open("sids-queue.txt", false, error);
  ASSERT_TRUE(file) << error;
  ASSERT_EQ(file->Append("frame\n"), 0);
  const std::function<int()> task = file->SyncTask();
  std::unique_ptr<QueueFile> next = folder->Open("sids-queue.new", true, error);
  ASSERT_TRUE(next) << error;
  ASSERT_EQ(folder->Replace("sids-queue.new", "sids-queue.txt"), 0);
  file.reset();
  EXPECT_EQ(task(), 0);
  EXPECT_EQ(task(), 0) << "a task may run again";
}

}  // namespace
}  // namespace zavaz3
