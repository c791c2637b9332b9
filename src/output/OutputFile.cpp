// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace zavaz3 {

namespace {

namespace fs = std::filesystem;

constexpr int kLinkHops = 40;  // as many as the kernel follows
constexpr int kNameAttempts = 100;

std::string ErrnoText(int error) {
  return std::generic_category().message(error);
}

// The path a write through `path` lands on: the links at its end followed, also one that points
// to no file yet (writing there creates that file). Returns 0 or the errno.
int LinkTarget(const std::string& path, std::string& target) {
  target = path;
  for (int hop = 0; hop < kLinkHops; ++hop) {
    struct stat status {};
    if (::lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return 0;
    std::error_code ec;
    const fs::path link = fs::read_symlink(target, ec);
    if (ec) return ec.value();
    target = (fs::path(target).parent_path() / link).string();  // an absolute link replaces all
  }
  return ELOOP;
}

// A new empty file beside the target (hidden, named after it), created as the umask allows; -1
// with errno set when none could be created.
int TemporaryCreate(const std::string& target, std::string& temporary) {
  static std::atomic<unsigned> counter{0};
  const fs::path where(target);
  std::string prefix(1, '.');
  prefix.append(where.filename().string()).append(".zavaz3-");
  prefix.append(std::to_string(::getpid())).append("-");
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    temporary = (where.parent_path() / (prefix + std::to_string(counter++))).string();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

DescriptorBuffer::DescriptorBuffer(int fd) : fd_(fd), buffer_(kOutputBufferSize) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type ch) {
  if (!Drain()) return traits_type::eof();
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  *pptr() = traits_type::to_char_type(ch);
  pbump(1);
  return ch;
}

std::streamsize DescriptorBuffer::xsputn(const char* data, std::streamsize size) {
  const auto count = static_cast<std::size_t>(size);
  if (count > static_cast<std::size_t>(epptr() - pptr()) && !Drain()) return 0;
  // A piece as large as the buffer goes out at once, without a copy.
  if (count >= buffer_.size()) return WriteAll(data, count) ? size : 0;
  std::memcpy(pptr(), data, count);
  pbump(static_cast<int>(count));
  return size;
}

int DescriptorBuffer::sync() {
  return Drain() ? 0 : -1;
}

bool DescriptorBuffer::Drain() {
  const bool written = WriteAll(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return written;
}

bool DescriptorBuffer::WriteAll(const char* data, std::size_t size) {
  while (error_ == 0 && size > 0) {
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno != EINTR) error_ = errno;
      continue;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return error_ == 0;
}

std::string WriteFailureReason(const std::ostream& out) {
  const auto* buffer = dynamic_cast<const DescriptorBuffer*>(out.rdbuf());
  return buffer != nullptr && buffer->Error() != 0 ? ErrnoText(buffer->Error()) : "write error";
}

OutputFile::OutputFile(std::string path, OutputMode mode, std::ostream* standard_output)
    : path_(std::move(path)) {
  if (path_ == kStandardOutputPath && standard_output != nullptr) {
    standard_output_ = standard_output;
    return;
  }
  Open(mode);
  if (fd_ < 0) return;
  buffer_.emplace(fd_);
  stream_.rdbuf(&*buffer_);
}

OutputFile::~OutputFile() {
  if (closed_) return;
  if (!temporary_.empty()) {
    ::close(fd_);
    ::unlink(temporary_.c_str());
    return;
  }
  Finish();
}

void OutputFile::Open(OutputMode mode) {
  if (mode == OutputMode::kAppend) return OpenDirect(O_APPEND | O_CREAT);
  // stat follows every link as open would, also those of /dev/fd and /proc/self/fd.
  struct stat status {};
  const bool exists = ::stat(path_.c_str(), &status) == 0;
  if (exists && S_ISDIR(status.st_mode)) {
    error_ = EISDIR;
    return;
  }
  // A device or a pipe (also the shell's `>(gzip >day.csv.gz)`) takes the bytes as they come.
  if (exists && !S_ISREG(status.st_mode)) return OpenDirect(0);
  if ((error_ = LinkTarget(path_, target_)) != 0) return;
  struct stat target_status {};
  if (exists && (::stat(target_.c_str(), &target_status) != 0 ||
                 target_status.st_dev != status.st_dev || target_status.st_ino != status.st_ino)) {
    return OpenDirect(O_TRUNC);  // a file without a name to put a new one at (a deleted file)
  }
  // A file the user may not write is not replaced, even where its folder would allow that.
  if (exists && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
    error_ = errno;
    return;
  }
  fd_ = TemporaryCreate(target_, temporary_);
  if (fd_ < 0) {
    error_ = errno;
    temporary_.clear();
    return;
  }
  if (exists) {
    // The new file takes the old one's place: its owner where that may be given, its bits.
    [[maybe_unused]] const int owned = ::fchown(fd_, status.st_uid, status.st_gid);
    [[maybe_unused]] const int moded = ::fchmod(fd_, status.st_mode & 07777);
  }
}

void OutputFile::OpenDirect(int flags) {
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | flags, 0666);
  if (fd_ < 0) error_ = errno;
}

std::string OutputFile::Name() const {
  return standard_output_ != nullptr ? "standard output" : path_;
}

std::optional<std::string> OutputFile::Failure() const {
  if (error_ != 0) return ErrnoText(error_);
  if (standard_output_ != nullptr) {
    if (standard_output_->fail()) return WriteFailureReason(*standard_output_);
    return std::nullopt;
  }
  if (buffer_ && buffer_->Error() != 0) return ErrnoText(buffer_->Error());
  if (stream_.bad()) return "write error";
  return std::nullopt;
}

std::optional<std::string> OutputFile::Close() {
  if (!closed_) Finish();
  return Failure();
}

void OutputFile::Finish() {
  closed_ = true;
  if (standard_output_ != nullptr) {
    standard_output_->flush();
    return;
  }
  if (fd_ < 0) return;
  stream_.flush();
  bool failed = Failure().has_value();
  // On disk before it takes the old file's place, so that a crash cannot leave an empty file.
  if (!failed && !temporary_.empty() && ::fsync(fd_) != 0) {
    error_ = errno;
    failed = true;
  }
  if (::close(fd_) != 0 && !failed) {
    error_ = errno;
    failed = true;
  }
  fd_ = -1;
  if (temporary_.empty()) return;
  if (!failed && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error_ = errno;
    failed = true;
  }
  if (failed) ::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace zavaz3
