// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "system/FileOpen.h"

namespace zavaz3 {

// What one read gave: the bytes placed (0 at the end of the input), or why reading failed.
struct ReadOutcome {
  std::size_t size = 0;
  std::optional<std::string> failure;  // the system's reason, such as "Input/output error"
};

class SeekableByteReader;

// An input read from its start in pieces. Files, memory and the tests' failing inputs alike.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // The size when the input knows it (a regular file), for the progress bar.
  virtual std::optional<std::int64_t> Size() const = 0;
  virtual ReadOutcome Read(std::span<std::uint8_t> into) = 0;
  // The same input read at any offset, where it allows that (a regular file, memory); nothing
  // for a pipe or a device.
  virtual SeekableByteReader* Seekable() { return nullptr; }
};

// An input that can also be read at any offset, which leaves the position of Read alone.
class SeekableByteReader : public ByteReader {
 public:
  SeekableByteReader* Seekable() override { return this; }
  // Fills `into` with the bytes from `offset` on, or with fewer where the input ends first.
  virtual ReadOutcome ReadAt(std::int64_t offset, std::span<std::uint8_t> into) = 0;
};

// An input that could be opened, or the reason it could not.
struct OpenedInput {
  std::unique_ptr<ByteReader> reader;
  std::string failure;  // set when reader is null
};

// Opens the inputs of a load; the real one opens files, tests pass their own.
using InputOpener = std::function<OpenedInput(const std::filesystem::path& path)>;

OpenedInput FileInputOpen(const std::filesystem::path& path);
// The same, and the number of the file opened (see FileNumberOf), which tells whether it is the
// file found at the path before, where another may have been renamed over it meanwhile.
OpenedInput NumberedFileOpen(const std::filesystem::path& path, FileNumber& opened);

// The input itself where it can be read at any offset (reader->Seekable() is set); otherwise all
// of it read into memory, or nothing and the reason where that reading failed.
OpenedInput SeekableInput(std::unique_ptr<ByteReader> input);

// Bytes already in memory; they must outlive the reader.
class MemoryByteReader : public SeekableByteReader {
 public:
  explicit MemoryByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  explicit MemoryByteReader(std::string_view bytes)
      : bytes_(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) {}
  std::optional<std::int64_t> Size() const override {
    return static_cast<std::int64_t>(bytes_.size());
  }
  ReadOutcome Read(std::span<std::uint8_t> into) override;
  ReadOutcome ReadAt(std::int64_t offset, std::span<std::uint8_t> into) override;

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// Bytes the reader holds itself: an input that could only be read whole.
class OwnedByteReader : public MemoryByteReader {
 public:
  explicit OwnedByteReader(std::string bytes)
      : OwnedByteReader(std::make_unique<std::string>(std::move(bytes))) {}

 private:
  explicit OwnedByteReader(std::unique_ptr<std::string> bytes)
      : MemoryByteReader(std::string_view(*bytes)), bytes_(std::move(bytes)) {}
  std::unique_ptr<std::string> bytes_;
};

// Every byte of the input, read in pieces, or the reason reading failed part way.
struct WholeInput {
  std::string bytes;  // one char per byte
  std::optional<std::string> failure;
};
WholeInput ReadWhole(ByteReader& reader);

}  // namespace zavaz3
