// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/ByteReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "system/FileOpen.h"

namespace zavaz3 {

namespace {

std::string ErrnoText(int error) {
  return error != 0 ? std::generic_category().message(error) : std::string("read error");
}

// A file read forward with its own position; a regular file is also read at any offset.
class FileByteReader : public SeekableByteReader {
 public:
  FileByteReader(std::FILE* file, std::optional<std::int64_t> size) : file_(file), size_(size) {}
  ~FileByteReader() override { std::fclose(file_); }
  FileByteReader(const FileByteReader&) = delete;
  FileByteReader& operator=(const FileByteReader&) = delete;

  std::optional<std::int64_t> Size() const override { return size_; }

  // Only a regular file has a size; a pipe, a FIFO or a device is read forward only.
  SeekableByteReader* Seekable() override { return size_ ? this : nullptr; }

  ReadOutcome ReadAt(std::int64_t offset, std::span<std::uint8_t> into) override {
    errno = 0;
    const std::int64_t got = FileReadAt(file_, offset, into.data(), into.size());
    if (got < 0) return {0, ErrnoText(errno)};
    return {static_cast<std::size_t>(got), std::nullopt};
  }

  ReadOutcome Read(std::span<std::uint8_t> into) override {
    if (failure_) return {0, failure_};
    errno = 0;
    const std::size_t got = std::fread(into.data(), 1, into.size(), file_);
    if (std::ferror(file_)) failure_ = ErrnoText(errno);
    // Bytes before a failure count; the failure itself comes with the next read.
    if (got == 0) return {0, failure_};
    return {got, std::nullopt};
  }

 private:
  std::FILE* file_;
  std::optional<std::int64_t> size_;
  std::optional<std::string> failure_;
};

}  // namespace

OpenedInput FileInputOpen(const std::filesystem::path& path) {
  FileNumber opened;
  return NumberedFileOpen(path, opened);
}

OpenedInput NumberedFileOpen(const std::filesystem::path& path, FileNumber& opened) {
  errno = 0;
  std::FILE* file = FileOpen(path, "rb");
  if (file == nullptr) return {nullptr, ErrnoText(errno)};
  opened = FileNumberOf(file);
  // Read in pieces of our own: a second buffer in the library would only copy them.
  std::setvbuf(file, nullptr, _IONBF, 0);
  std::error_code ec;
  std::optional<std::int64_t> size;
  if (std::filesystem::is_regular_file(path, ec)) {
    const std::uintmax_t bytes = std::filesystem::file_size(path, ec);
    if (!ec) size = static_cast<std::int64_t>(bytes);
  }
  return {std::make_unique<FileByteReader>(file, size), {}};
}

ReadOutcome MemoryByteReader::Read(std::span<std::uint8_t> into) {
  const ReadOutcome got = ReadAt(static_cast<std::int64_t>(at_), into);
  at_ += got.size;
  return got;
}

ReadOutcome MemoryByteReader::ReadAt(std::int64_t offset, std::span<std::uint8_t> into) {
  const std::size_t at =
      std::min(static_cast<std::size_t>(std::max<std::int64_t>(offset, 0)), bytes_.size());
  const std::size_t n = std::min(into.size(), bytes_.size() - at);
  if (n > 0) std::memcpy(into.data(), bytes_.data() + at, n);
  return {n, std::nullopt};
}

OpenedInput SeekableInput(std::unique_ptr<ByteReader> input) {
  if (input->Seekable() != nullptr) return {std::move(input), {}};
  WholeInput whole = ReadWhole(*input);
  if (whole.failure) return {nullptr, std::move(*whole.failure)};
  return {std::make_unique<OwnedByteReader>(std::move(whole.bytes)), {}};
}

WholeInput ReadWhole(ByteReader& reader) {
  WholeInput whole;
  // Sized once where the input knows its size, so that a large export needs its own size only.
  if (const auto size = reader.Size()) whole.bytes.reserve(static_cast<std::size_t>(*size));
  std::vector<std::uint8_t> piece(1 << 16);
  for (;;) {
    ReadOutcome got = reader.Read(piece);
    if (got.failure) {
      whole.failure = std::move(got.failure);
      return whole;
    }
    if (got.size == 0) return whole;
    whole.bytes.append(reinterpret_cast<const char*>(piece.data()), got.size);
  }
}

}  // namespace zavaz3
