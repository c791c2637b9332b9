// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/OutputFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <vector>

#include "support/BrokenPipe.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

namespace zavaz3 {
namespace {

namespace fs = std::filesystem;
using testing::RunUnprivileged;
using testing::TempFolder;

// More than the buffer holds, so it goes out in several writes.
const std::string kLarge = [] {
  std::string text;
  for (int n = 0; text.size() < 3 * kOutputBufferSize; ++n) text += std::to_string(n) + ";\r\n";
  return text;
}();

std::optional<std::string> Written(const std::string& path, OutputMode mode,
                                   std::string_view content) {
  OutputFile file(path, mode);
  file.Stream().write(content.data(), static_cast<std::streamsize>(content.size()));
  return file.Close();
}

// Where two long texts part, npos where they are equal: a gtest diff of megabytes takes minutes.
std::size_t Mismatch(std::string_view a, std::string_view b) {
  const auto [in_a, in_b] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  if (in_a == a.end() && in_b == b.end()) return std::string::npos;
  return static_cast<std::size_t>(in_a - a.begin());
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(OutputFile, NewContentTakesThePlaceOfTheFileWhole) {
  TempFolder dir;
  dir.Write("old.csv", "older content that is longer");
  fs::permissions(dir.File("old.csv"), fs::perms(0640));
  dir.Write("target.csv", "older");
  fs::create_symlink("target.csv", dir.File("link.csv"));
  fs::create_symlink(dir.File("made.csv"), dir.File("dangling.csv"));
  struct Row {
    std::string written;  // the path given
    std::string lands;    // the file that holds the content afterwards
    std::string content;
  };
  const Row rows[] = {
      {"new.csv", "new.csv", kLarge},
      {"old.csv", "old.csv", "new"},
      {"link.csv", "target.csv", "through the link"},
      {"dangling.csv", "made.csv", "where the link points"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.written);
    EXPECT_EQ(Written(dir.File(row.written), OutputMode::kCreate, row.content), std::nullopt);
    EXPECT_EQ(TempFolder::Read(dir.File(row.lands)), row.content);
  }
  // The replaced file keeps its bits, links stay links, and nothing else is left in the folder.
  EXPECT_EQ(fs::status(dir.File("old.csv")).permissions(), fs::perms(0640));
  EXPECT_TRUE(fs::is_symlink(dir.File("link.csv")));
  EXPECT_TRUE(fs::is_symlink(dir.File("dangling.csv")));
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"new.csv", "old.csv", "target.csv",
                                                      "link.csv", "dangling.csv", "made.csv"}));
}

// The shell names a pipe (`--csv >(gzip >day.csv.gz)`) or its standard output by a descriptor
// link, which only the kernel resolves.
TEST(OutputFile, APathOfADescriptorReachesWhatItIsOpenOn) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  EXPECT_EQ(Written("/dev/fd/" + std::to_string(pipe_fds[1]), OutputMode::kCreate, "piped"),
            std::nullopt);
  ::close(pipe_fds[1]);
  char piped[16] = {};
  EXPECT_EQ(::read(pipe_fds[0], piped, sizeof piped), 5);
  EXPECT_EQ(std::string(piped), "piped");
  ::close(pipe_fds[0]);

  TempFolder dir;
  const std::string file = dir.Write("out.txt", "older");
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Written("/proc/self/fd/" + std::to_string(fd), OutputMode::kCreate, "new"),
            std::nullopt);
  ::close(fd);
  EXPECT_EQ(TempFolder::Read(file), "new");
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"out.txt"});
}

// Small pieces gather in the buffer, large ones pass it by: none may overtake another.
TEST(OutputFile, PiecesOfAnySizeKeepTheirOrder) {
  TempFolder dir;
  const std::string path = dir.File("pieces.txt");
  const std::string almost_full = kLarge.substr(0, kOutputBufferSize - 1);
  OutputFile file(path, OutputMode::kCreate);
  file.Stream() << "head;" << kLarge << ';' << almost_full << almost_full << "tail";
  EXPECT_EQ(file.Close(), std::nullopt);
  std::string expected = "head;";
  expected.append(kLarge).append(";").append(almost_full).append(almost_full).append("tail");
  EXPECT_EQ(Mismatch(TempFolder::Read(path), expected), std::string::npos);
}

TEST(OutputFile, AppendedContentFollowsWhatIsThere) {
  TempFolder dir;
  const std::string log = dir.Write("log.txt", "line 1\n");
  EXPECT_EQ(Written(log, OutputMode::kAppend, "line 2\n"), std::nullopt);
  EXPECT_EQ(Written(dir.File("new.txt"), OutputMode::kAppend, kLarge), std::nullopt);
  EXPECT_EQ(TempFolder::Read(log), "line 1\nline 2\n");
  EXPECT_EQ(TempFolder::Read(dir.File("new.txt")), kLarge);
}

TEST(OutputFile, FailuresGiveTheReasonAndLeaveNothingBehind) {
  TempFolder dir;
  fs::create_directory(dir.File("folder"));
  fs::create_symlink("loop-b", dir.File("loop-a"));
  fs::create_symlink("loop-a", dir.File("loop-b"));
  const std::set<std::string> before = Names(dir.Path());
  struct Row {
    std::string path;
    OutputMode mode;
    std::string reason;
  };
  const Row rows[] = {
      {dir.File("no folder/x.csv"), OutputMode::kCreate, "No such file or directory"},
      {dir.File("no folder/x.txt"), OutputMode::kAppend, "No such file or directory"},
      {"/dev/full", OutputMode::kCreate, "No space left on device"},
      {"/dev/full", OutputMode::kAppend, "No space left on device"},
      {dir.File("folder"), OutputMode::kCreate, "Is a directory"},
      {dir.File("folder"), OutputMode::kAppend, "Is a directory"},
      {dir.File("loop-a"), OutputMode::kCreate, "Too many levels of symbolic links"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    for (const std::string_view content : {std::string_view("small"), std::string_view(kLarge)}) {
      EXPECT_EQ(Written(row.path, row.mode, content), row.reason);
    }
  }
  EXPECT_EQ(Names(dir.Path()), before);
  EXPECT_TRUE(fs::is_empty(dir.File("folder")));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));  // written to, never replaced or removed
}

TEST(OutputFile, TheFailureOfOpeningIsKeptUntilClose) {
  TempFolder dir;
  OutputFile file(dir.File("no folder/x.csv"), OutputMode::kCreate);
  EXPECT_EQ(file.Failure(), "No such file or directory");
  file.Stream() << "ignored";
  EXPECT_FALSE(file.Stream());
  EXPECT_EQ(file.Close(), "No such file or directory");
  EXPECT_EQ(file.Close(), "No such file or directory");
}

TEST(OutputFile, ANewFileNotClosedNeverAppears) {
  TempFolder dir;
  {
    OutputFile file(dir.File("x.csv"), OutputMode::kCreate);
    file.Stream() << kLarge;
    EXPECT_EQ(file.Failure(), std::nullopt);
  }
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

// A file size limit makes every write past it fail, as a full disk would, but only for this
// process; the signal it would raise is ignored while it holds.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

TEST(OutputFile, AWriteFailingHalfWayKeepsTheOlderFile) {
  TempFolder dir;
  const std::string csv = dir.Write("day.csv", "the older export");
  const std::string log = dir.Write("log.txt", "line 1\n");
  {
    const FileSizeLimit limit(1000);
    EXPECT_EQ(Written(csv, OutputMode::kCreate, kLarge), "File too large");
    EXPECT_EQ(Written(dir.File("new.csv"), OutputMode::kCreate, kLarge), "File too large");
    EXPECT_EQ(Written(log, OutputMode::kAppend, kLarge), "File too large");
  }
  EXPECT_EQ(TempFolder::Read(csv), "the older export");
  // An appended file keeps what it had and as much as fitted; it is never removed.
  EXPECT_EQ(TempFolder::Read(log), "line 1\n" + kLarge.substr(0, 1000 - 7));
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"day.csv", "log.txt"}));
}

// A folder the user may not write still holds files they may: such a file is written in place,
// as the program always did. Only then can a write failing half-way leave part of it.
TEST(OutputFile, AFileInAFolderClosedToTheUserIsWrittenInPlace) {
  TempFolder dir;
  fs::create_directory(dir.File("closed"));
  const std::string csv = dir.Write("closed/day.csv", "older content that is longer");
  const std::string cut = dir.Write("closed/cut.csv", "the older export");
  for (const std::string& path : {csv, cut}) fs::permissions(path, fs::perms(0666));
  fs::permissions(dir.File("closed"), fs::perms(0555));
  const int written = RunUnprivileged([&] {
    // A writer that still reads the file is told, and the file is left as it stands.
    {
      OutputFile beside(csv, OutputMode::kCreateBeside);
      if (!beside.InPlaceNeeded() || !beside.Failure()) return 3;
      if (TempFolder::Read(csv) != "older content that is longer") return 4;
    }
    if (Written(csv, OutputMode::kCreate, "new") != std::nullopt) return 1;
    const FileSizeLimit limit(1000);
    return Written(cut, OutputMode::kCreate, kLarge) == "File too large" ? 0 : 2;
  });
  EXPECT_EQ(written, 0);
  EXPECT_EQ(TempFolder::Read(csv), "new");
  EXPECT_EQ(TempFolder::Read(cut), kLarge.substr(0, 1000));
  EXPECT_EQ(Names(dir.File("closed")), (std::set<std::string>{"day.csv", "cut.csv"}));
}

TEST(OutputFile, WhatTheUserMayNotWriteIsRefusedAndKept) {
  TempFolder dir;
  fs::create_directory(dir.File("closed"));
  fs::permissions(dir.File("closed"), fs::perms(0555));
  fs::create_directory(dir.File("open"));
  fs::permissions(dir.File("open"), fs::perms::all);
  // The folder would let it be renamed over, but the file itself is not the user's to write.
  const std::string kept = dir.Write("open/kept.csv", "not yours");
  fs::permissions(kept, fs::perms(0444));
  for (const std::string& path : {dir.File("closed/x.csv"), kept}) {
    SCOPED_TRACE(path);
    const int refused = RunUnprivileged(
        [&] { return Written(path, OutputMode::kCreate, "x") == "Permission denied" ? 0 : 1; });
    EXPECT_EQ(refused, 0);
  }
  EXPECT_TRUE(fs::is_empty(dir.File("closed")));
  EXPECT_EQ(TempFolder::Read(kept), "not yours");
  EXPECT_EQ(Names(dir.File("open")), std::set<std::string>{"kept.csv"});
}

// Syncs that log each call as a line and fail with the errno given (0: they succeed). The data
// sync says what the replaced file holds at that moment, the folder sync names its folder.
class SyncLog {
 public:
  SyncLog(const TempFolder& dir, std::string replaced, int data_error = 0, int folder_error = 0)
      : dir_(dir),
        replaced_(std::move(replaced)),
        data_error_(data_error),
        folder_error_(folder_error) {}

  FileSyncCalls Calls() {
    return {[this](std::FILE*) {
              lines.push_back("data, " + replaced_ + " holds '" +
                              TempFolder::Read(dir_.File(replaced_)) + "'");
              return data_error_;
            },
            [this](const fs::path& folder) {
              lines.push_back("folder " + fs::relative(folder, dir_.Path()).string());
              return folder_error_;
            }};
  }

  std::vector<std::string> lines;

 private:
  const TempFolder& dir_;
  std::string replaced_;
  int data_error_;
  int folder_error_;
};

std::optional<std::string> Written(const std::string& path, OutputMode mode,
                                   std::string_view content, SyncLog& sync) {
  OutputFile file(path, mode, nullptr, sync.Calls());
  file.Stream().write(content.data(), static_cast<std::streamsize>(content.size()));
  return file.Close();
}

// Synced before the rename, the new file is whole on the disk once it has the name; synced
// after it, the folder keeps the name. Appended and direct outputs are only flushed.
TEST(OutputFile, ANewFileIsOnTheDiskBeforeItTakesThePlace) {
  TempFolder dir;
  dir.Write("old.csv", "older");
  fs::create_directory(dir.File("store"));
  dir.Write("store/target.csv", "older");
  fs::create_symlink("store/target.csv", dir.File("link.csv"));
  dir.Write("log.txt", "line 1\n");
  struct Row {
    std::string written;
    OutputMode mode;
    std::string replaced;  // the file the new one takes the place of
    std::vector<std::string> syncs;
  };
  const Row rows[] = {
      {"old.csv", OutputMode::kCreate, "old.csv", {"data, old.csv holds 'older'", "folder ."}},
      {"new.csv", OutputMode::kCreate, "new.csv", {"data, new.csv holds ''", "folder ."}},
      {"link.csv",
       OutputMode::kCreate,
       "store/target.csv",
       {"data, store/target.csv holds 'older'", "folder store"}},
      {"log.txt", OutputMode::kAppend, "log.txt", {}},
      {"/dev/null", OutputMode::kCreate, "log.txt", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.written);
    SyncLog sync(dir, row.replaced);
    EXPECT_EQ(Written(dir.File(row.written), row.mode, "new", sync), std::nullopt);
    EXPECT_EQ(sync.lines, row.syncs);
  }
  EXPECT_EQ(TempFolder::Read(dir.File("store/target.csv")), "new");
}

TEST(OutputFile, AFailedSyncIsAFailureOfTheOutput) {
  struct Row {
    const char* name;
    std::string path;
    int data_error;
    int folder_error;
    std::optional<std::string> holds;  // what the path holds afterwards; nothing: no file
  };
  const Row rows[] = {
      {"the data of a file replacing another", "old.csv", EIO, 0, "older"},
      {"the data of a file new to the folder", "new.csv", EIO, 0, std::nullopt},
      {"the folder after the rename", "old.csv", 0, EIO, "new"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempFolder dir;
    dir.Write("old.csv", "older");
    fs::permissions(dir.File("old.csv"), fs::perms(0640));
    SyncLog sync(dir, row.path, row.data_error, row.folder_error);
    EXPECT_EQ(Written(dir.File(row.path), OutputMode::kCreate, "new", sync), "Input/output error");
    std::optional<std::string> holds;
    if (fs::exists(dir.File(row.path))) holds = TempFolder::Read(dir.File(row.path));
    EXPECT_EQ(holds, row.holds);
    // Neither the bits of the older file nor a temporary file are left behind.
    EXPECT_EQ(fs::status(dir.File("old.csv")).permissions(), fs::perms(0640));
    std::set<std::string> names{"old.csv"};
    if (row.holds) names.insert(row.path);
    EXPECT_EQ(Names(dir.Path()), names);
  }
}

TEST(OutputFile, DashIsTheStandardOutputGiven) {
  std::ostringstream out;
  OutputFile file("-", OutputMode::kCreate, &out);
  EXPECT_EQ(file.Name(), "standard output");
  file.Stream() << "to the stream";
  EXPECT_EQ(file.Close(), std::nullopt);
  EXPECT_EQ(out.str(), "to the stream");

  std::ostringstream bad;
  bad.setstate(std::ios::badbit);
  EXPECT_EQ(OutputFile("-", OutputMode::kAppend, &bad).Close(), "write error");
}

TEST(FileBuffer, APipeWithoutReaderIsABrokenPipe) {
  std::ostringstream other_kind;
  {
    const testing::BrokenPipe pipe;
    ASSERT_NE(pipe.File(), nullptr);
    FileBuffer buffer(pipe.File());
    std::ostream out(&buffer);
    out << "lost";
    out.flush();
    out << "after";
    EXPECT_FALSE(out);
    EXPECT_EQ(WriteFailureReason(out), "Broken pipe");
  }
  EXPECT_EQ(WriteFailureReason(other_kind), "write error");
}

}  // namespace
}  // namespace zavaz3
