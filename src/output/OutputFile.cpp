// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/OutputFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>

#include "core/Links.h"
#include "system/FileOpen.h"

namespace zavaz3 {

namespace {

namespace fs = std::filesystem;

constexpr int kNameAttempts = 100;

// The reason of a failed library call from its errno; the C library need not set one.
std::string ErrnoText(int error) {
  return error != 0 ? std::generic_category().message(error) : "write error";
}

// Opening to append writes nothing, yet fails as writing would where the user may not write.
int WriteAccess(const fs::path& path) {
  errno = 0;
  std::FILE* file = FileOpen(path, "ab");
  if (file == nullptr) return errno != 0 ? errno : EACCES;
  std::fclose(file);
  return 0;
}

// A new empty file beside the target (hidden, named after it), created as the umask allows, or
// nullptr and the errno. "x" creates it or fails: never a file that is there, nor one a link
// names.
std::FILE* TemporaryCreate(const fs::path& target, fs::path& temporary, int& error) {
  thread_local std::mt19937 random{std::random_device{}()};
  fs::path prefix = ".";
  prefix += target.filename();
  prefix += ".zavaz3-";
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    temporary = target.parent_path() / prefix;
    temporary += std::to_string(random());
    errno = 0;
    std::FILE* file = FileOpen(temporary, "wbx");
    error = errno;
    if (file != nullptr || error != EEXIST) return file;
  }
  return nullptr;
}

bool IsPermissionDenied(int error) {
  return error == EACCES || error == EPERM;
}

}  // namespace

FileBuffer::FileBuffer(std::FILE* file) : file_(file), buffer_(kOutputBufferSize) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

std::optional<std::string> FileBuffer::Failure() const {
  if (!error_) return std::nullopt;
  return ErrnoText(*error_);
}

FileBuffer::int_type FileBuffer::overflow(int_type ch) {
  if (!Drain()) return traits_type::eof();
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  *pptr() = traits_type::to_char_type(ch);
  pbump(1);
  return ch;
}

std::streamsize FileBuffer::xsputn(const char* data, std::streamsize size) {
  const auto count = static_cast<std::size_t>(size);
  if (count > static_cast<std::size_t>(epptr() - pptr()) && !Drain()) return 0;
  // A piece as large as the buffer goes out at once, without a copy.
  if (count >= buffer_.size()) return WriteAll(data, count) ? size : 0;
  std::memcpy(pptr(), data, count);
  pbump(static_cast<int>(count));
  return size;
}

int FileBuffer::sync() {
  return Drain() ? 0 : -1;
}

bool FileBuffer::Drain() {
  const bool written = WriteAll(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return written;
}

bool FileBuffer::WriteAll(const char* data, std::size_t size) {
  while (!error_ && size > 0) {
    errno = 0;
    const std::size_t written = std::fwrite(data, 1, size, file_);
    const int error = errno;
    data += written;
    size -= written;
    if (size == 0) break;
    // A signal that interrupted the write leaves the file usable; the rest is written again.
    if (error == EINTR) {
      std::clearerr(file_);
    } else {
      error_ = error;
    }
  }
  if (error_) return false;
  errno = 0;
  if (std::fflush(file_) != 0) error_ = errno;
  return !error_;
}

std::string WriteFailureReason(const std::ostream& out) {
  const auto* buffer = dynamic_cast<const FileBuffer*>(out.rdbuf());
  const std::optional<std::string> failure = buffer != nullptr ? buffer->Failure() : std::nullopt;
  return failure.value_or("write error");
}

OutputFile::OutputFile(fs::path path, OutputMode mode, std::ostream* standard_output,
                       FileSyncCalls sync)
    : path_(std::move(path)), sync_(std::move(sync)) {
  if (path_ == fs::path(kStandardOutputPath) && standard_output != nullptr) {
    standard_output_ = standard_output;
    return;
  }
  if (mode == OutputMode::kAppend) {
    OpenDirect(path_, "ab");
  } else {
    OpenNew(mode == OutputMode::kCreateBeside);
  }
  if (file_ == nullptr) return;
  // The stream buffer gathers the pieces; a second buffer in the file would only copy them.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  buffer_.emplace(file_);
  stream_.rdbuf(&*buffer_);
}

OutputFile::~OutputFile() {
  if (closed_) return;
  if (temporary_.empty()) {
    Finish();
    return;
  }
  stream_.rdbuf(nullptr);
  std::fclose(file_);
  std::error_code ec;
  fs::remove(temporary_, ec);
}

void OutputFile::OpenNew(bool beside_only) {
  std::error_code ec;
  // status follows every link as opening would, also those of /dev/fd and /proc/self/fd.
  const fs::file_status status = fs::status(path_, ec);
  if (ec && status.type() != fs::file_type::not_found) return Fail(ec.message());
  const bool exists = fs::exists(status);
  if (fs::is_directory(status)) {
    return Fail(std::make_error_code(std::errc::is_a_directory).message());
  }
  // A device or a pipe (also the shell's `>(gzip >day.csv.gz)`) takes the bytes as they come.
  if (exists && !fs::is_regular_file(status)) return OpenInPlace(path_, beside_only);
  target_ = LinkTarget(path_, ec);
  if (ec) return Fail(ec.message());
  if (exists && !fs::equivalent(path_, target_, ec)) {
    return OpenInPlace(path_, beside_only);  // a file without a name to put a new one at
  }
  // A file the user may not write is not replaced, even where its folder would allow that.
  if (exists) {
    if (const int error = WriteAccess(target_)) return Fail(ErrnoText(error));
  }
  int error = 0;
  file_ = TemporaryCreate(target_, temporary_, error);
  if (file_ == nullptr) {
    temporary_.clear();
    // A folder that lets us make no file there still lets the user's file be written in place,
    // as this program always did. Any other reason (a full disk) would lose the older file.
    if (exists && IsPermissionDenied(error)) return OpenInPlace(target_, beside_only);
    return Fail(ErrnoText(error));
  }
  // The new file takes the old one's bits. Its owner has no standard form to be given.
  if (exists) fs::permissions(temporary_, status.permissions(), ec);
}

void OutputFile::OpenInPlace(const fs::path& path, bool beside_only) {
  if (!beside_only) return OpenDirect(path, "wb");
  in_place_needed_ = true;
  Fail("it can be written only in place");
}

void OutputFile::OpenDirect(const fs::path& path, const char* mode) {
  errno = 0;
  file_ = FileOpen(path, mode);
  if (file_ == nullptr) Fail(ErrnoText(errno));
}

void OutputFile::Fail(std::string reason) {
  if (!Failure()) failure_ = std::move(reason);
}

std::string OutputFile::Name() const {
  return standard_output_ != nullptr ? "standard output" : path_.string();
}

std::optional<std::string> OutputFile::Failure() const {
  if (failure_ || closed_) return failure_;
  if (standard_output_ != nullptr) {
    if (standard_output_->fail()) return WriteFailureReason(*standard_output_);
    return std::nullopt;
  }
  if (!buffer_) return std::nullopt;  // not opened yet
  if (auto failure = buffer_->Failure()) return failure;
  if (stream_.bad()) return "write error";
  return std::nullopt;
}

std::optional<std::string> OutputFile::Close() {
  if (!closed_) Finish();
  return Failure();
}

void OutputFile::Finish() {
  Stream().flush();
  FileClose();
  // What the stream met is kept here: the stream loses its buffer and the file is gone.
  failure_ = Failure();
  closed_ = true;
  stream_.rdbuf(nullptr);
  buffer_.reset();
  if (!temporary_.empty()) NewFilePlace();
}

void OutputFile::FileClose() {
  if (file_ == nullptr) return;
  // Only a new file is synced: renamed over the older one, it must be whole on the disk.
  if (!temporary_.empty() && !Failure()) {
    if (const int error = sync_.file_data(file_)) Fail(ErrnoText(error));
  }
  errno = 0;
  const bool closed = std::fclose(file_) == 0;
  const int error = errno;
  file_ = nullptr;
  if (!closed) Fail(ErrnoText(error));
}

void OutputFile::NewFilePlace() {
  std::error_code ec;
  if (!failure_) {
    fs::rename(temporary_, target_, ec);
    if (!ec) {
      temporary_.clear();
      // The rename is lost in a power cut until the folder is synced; the file is in place
      // whatever this says.
      if (const int error = sync_.folder(target_.parent_path())) failure_ = ErrnoText(error);
      return;
    }
    failure_ = ec.message();
  }
  fs::remove(temporary_, ec);
  temporary_.clear();
}

}  // namespace zavaz3
