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
#include <vector>

namespace zavaz3 {

// What one read gave: the bytes placed (0 at the end of the input), or why reading failed.
struct ReadOutcome {
  std::size_t size = 0;
  std::optional<std::string> failure;  // the system's reason, such as "Input/output error"
};

// An input read from its start in pieces. Files, memory and the tests' failing inputs alike.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // The size when the input knows it (a regular file), for the progress bar.
  virtual std::optional<std::int64_t> Size() const = 0;
  virtual ReadOutcome Read(std::span<std::uint8_t> into) = 0;
};

// An input that could be opened, or the reason it could not.
struct OpenedInput {
  std::unique_ptr<ByteReader> reader;
  std::string failure;  // set when reader is null
};

// Opens the inputs of a load; the real one opens files, tests pass their own.
using InputOpener = std::function<OpenedInput(const std::filesystem::path& path)>;

OpenedInput FileInputOpen(const std::filesystem::path& path);

// Bytes already in memory; they must outlive the reader.
class MemoryByteReader : public ByteReader {
 public:
  explicit MemoryByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::optional<std::int64_t> Size() const override {
    return static_cast<std::int64_t>(bytes_.size());
  }
  ReadOutcome Read(std::span<std::uint8_t> into) override;

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// Every byte of the input, read in pieces, or the reason reading failed part way.
struct WholeInput {
  std::string bytes;  // one char per byte
  std::optional<std::string> failure;
};
WholeInput ReadWhole(ByteReader& reader);

}  // namespace zavaz3
