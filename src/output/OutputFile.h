// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "system/FileSync.h"

namespace zavaz3 {

// Megabytes of monitor text and CSV go out in few large writes.
inline constexpr std::size_t kOutputBufferSize = 1 << 18;

// "-" as an output path: the standard output of the command.
inline constexpr std::string_view kStandardOutputPath = "-";

// A stream buffer writing to a C file it does not own; each write is flushed to the file at once,
// so that a failure shows where it happens. The first write that fails keeps its reason and every
// later write fails too, so the stream goes bad and the reason is the one met, not whatever errno
// holds later. An unbuffered file (setvbuf _IONBF) spares a copy.
class FileBuffer : public std::streambuf {
 public:
  explicit FileBuffer(std::FILE* file);
  FileBuffer(const FileBuffer&) = delete;
  FileBuffer& operator=(const FileBuffer&) = delete;

  // The reason of the first failed write, or nothing while every write succeeded.
  std::optional<std::string> Failure() const;

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;
  int sync() override;

 private:
  bool Drain();
  bool WriteAll(const char* data, std::size_t size);

  std::FILE* file_;
  std::optional<int> error_;  // errno of the first failed write (0: the library gave none)
  std::vector<char> buffer_;
};

// Why writing to the stream failed: the reason its file buffer met, or "write error" for a
// stream of another kind.
std::string WriteFailureReason(const std::ostream& out);

enum class OutputMode {
  kCreate,  // new content that replaces the file only once it is written completely
  kAppend,  // added at the end; the file is created when missing and never removed
  // kCreate that never writes a file as it stands: where kCreate would write in place or
  // directly, the output fails without touching the file, and InPlaceNeeded() tells so. For a
  // writer that still reads the file it replaces.
  kCreateBeside,
};

// One output of the window or the command.
//
// kCreate writes a new file beside the path (beside the file a link points to, so the link stays
// a link) and renames it over the path once it is complete: a file that could not be written
// completely never appears, and the file it would have replaced keeps its content. A file
// replaced keeps its permission bits; one the user may not write is not replaced. Where the
// folder lets no new file be made, a file the user may write is written in place, and only then
// can a failure leave it partly written. A path that is no regular file (a device, a FIFO, a pipe
// as /dev/fd/N) is written directly and never removed.
//
// The new file's data is synced to the disk before the rename, and its folder after it, so that
// after a power cut the path holds either the older file or the new one whole. A sync that
// fails is a failure of the output: before the rename the older file stays, after it the new
// file is in place but may not outlast a power cut. What is appended or written in place is
// flushed to the system and not synced: a sync per row of a live CSV would cost more than the
// row.
//
// "-" is `standard_output` when one is given (the command's), a file named "-" otherwise.
class OutputFile {
 public:
  OutputFile(std::filesystem::path path, OutputMode mode, std::ostream* standard_output = nullptr,
             FileSyncCalls sync = {});
  ~OutputFile();  // closes it; a new file that was not closed is removed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // "standard output" for "-", the path otherwise: the output as a message names it.
  std::string Name() const;

  // Where the content goes; after a failure it is bad and writes nothing.
  std::ostream& Stream() { return standard_output_ != nullptr ? *standard_output_ : stream_; }

  // The reason of the first failure so far, or nothing.
  std::optional<std::string> Failure() const;
  // kCreateBeside only: the file can be written only as it stands (in place or directly), which
  // was left to the caller.
  bool InPlaceNeeded() const { return in_place_needed_; }

  // Finishes the output: flushes it and puts a new file in place, or removes it when anything
  // failed. Returns the reason of the first failure, the opening included, or nothing when all
  // of it was written. Closing again only returns that.
  std::optional<std::string> Close();

 private:
  void OpenNew(bool beside_only);
  void OpenDirect(const std::filesystem::path& path, const char* mode);
  void OpenInPlace(const std::filesystem::path& path, bool beside_only);
  void Fail(std::string reason);
  void Finish();
  void FileClose();
  void NewFilePlace();

  std::filesystem::path path_;
  std::ostream* standard_output_ = nullptr;
  FileSyncCalls sync_;
  std::FILE* file_ = nullptr;
  std::optional<std::string> failure_;  // the first failure outside the stream, all once closed
  std::filesystem::path temporary_;     // the new file before it is renamed over target_
  std::filesystem::path target_;
  std::optional<FileBuffer> buffer_;
  std::ostream stream_{nullptr};
  bool closed_ = false;
  bool in_place_needed_ = false;
};

}  // namespace zavaz3
