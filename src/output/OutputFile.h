// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace zavaz3 {

// Megabytes of monitor text and CSV go out in few large writes.
inline constexpr std::size_t kOutputBufferSize = 1 << 18;

// "-" as an output path: the standard output of the command.
inline constexpr std::string_view kStandardOutputPath = "-";

// A stream buffer writing to a file descriptor it does not own. The first write that fails keeps
// its errno and every later write fails too, so the stream goes bad and the reason is the one
// met, not whatever errno holds later.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd);
  DescriptorBuffer(const DescriptorBuffer&) = delete;
  DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

  int Error() const { return error_; }  // 0 while every write succeeded

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;
  int sync() override;

 private:
  bool Drain();
  bool WriteAll(const char* data, std::size_t size);

  int fd_;
  int error_ = 0;
  std::vector<char> buffer_;
};

// Why writing to the stream failed: the reason its descriptor buffer met, or "write error" for
// a stream of another kind.
std::string WriteFailureReason(const std::ostream& out);

enum class OutputMode {
  kCreate,  // new content that replaces the file only once it is written completely
  kAppend,  // added at the end; the file is created when missing and never removed
};

// One output of the window or the command.
//
// kCreate writes a new file beside the path (beside the file a link points to, so the link stays
// a link) and renames it over the path once it is complete and on disk: a file that could not be
// written completely never appears, and the file it would have replaced keeps its content. A
// file replaced keeps its permission bits; one the user may not write is not replaced. A path
// that is no regular file (a device, a FIFO, a pipe as /dev/fd/N) is written directly and never
// removed.
//
// "-" is `standard_output` when one is given (the command's), a file named "-" otherwise.
class OutputFile {
 public:
  OutputFile(std::string path, OutputMode mode, std::ostream* standard_output = nullptr);
  ~OutputFile();  // closes it; a new file that was not closed is removed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // "standard output" for "-", the path otherwise: the output as a message names it.
  std::string Name() const;

  // Where the content goes; after a failure it is bad and writes nothing.
  std::ostream& Stream() { return standard_output_ != nullptr ? *standard_output_ : stream_; }

  // The reason of the first failure so far, or nothing.
  std::optional<std::string> Failure() const;

  // Finishes the output: flushes it and puts a new file in place, or removes it when anything
  // failed. Returns the reason of the first failure, the opening included, or nothing when all
  // of it was written. Closing again only returns that.
  std::optional<std::string> Close();

 private:
  void Open(OutputMode mode);
  void OpenDirect(int flags);
  void Finish();

  std::string path_;
  std::ostream* standard_output_ = nullptr;
  int fd_ = -1;
  int error_ = 0;          // errno of the first failure outside the stream buffer
  std::string temporary_;  // the new file before it is renamed over target_
  std::string target_;
  std::optional<DescriptorBuffer> buffer_;
  std::ostream stream_{nullptr};
  bool closed_ = false;
};

}  // namespace zavaz3
