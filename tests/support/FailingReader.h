// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sources/ByteReader.h"

namespace zavaz3::testing {

// An input that gives its first `good` bytes, then fails as a disk with a bad sector does.
class FailingReader : public ByteReader {
 public:
  FailingReader(std::vector<std::uint8_t> bytes, std::size_t good)
      : bytes_(std::move(bytes)), good_(std::min(good, bytes_.size())) {}
  FailingReader(const std::string& bytes, std::size_t good)
      : FailingReader(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), good) {}

  std::optional<std::int64_t> Size() const override { return std::int64_t(bytes_.size()); }
  ReadOutcome Read(std::span<std::uint8_t> into) override {
    if (at_ >= good_) return {0, "Input/output error"};
    const std::size_t n = std::min(into.size(), good_ - at_);
    std::copy_n(bytes_.begin() + std::ptrdiff_t(at_), n, into.begin());
    at_ += n;
    return {n, std::nullopt};
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t good_;
  std::size_t at_ = 0;
};

// An input read at any offset that fails as a disk with one bad byte does: a read that touches
// it fails, and so does every read past the first `reads`.
class BadSectorReader : public SeekableByteReader {
 public:
  BadSectorReader(std::string bytes, std::size_t bad_at, int reads = 1 << 30)
      : bytes_(std::move(bytes)), bad_at_(bad_at), reads_left_(reads) {}

  std::optional<std::int64_t> Size() const override { return std::int64_t(bytes_.size()); }
  ReadOutcome Read(std::span<std::uint8_t> into) override {
    const ReadOutcome got = ReadAt(std::int64_t(at_), into);
    at_ += got.size;
    return got;
  }
  ReadOutcome ReadAt(std::int64_t offset, std::span<std::uint8_t> into) override {
    const std::size_t at = std::min(std::size_t(offset), bytes_.size());
    const std::size_t n = std::min(into.size(), bytes_.size() - at);
    if (reads_left_-- <= 0 || (at <= bad_at_ && bad_at_ < at + n)) {
      return {0, "Input/output error"};
    }
    std::copy_n(bytes_.begin() + std::ptrdiff_t(at), n, into.begin());
    return {n, std::nullopt};
  }

 private:
  std::string bytes_;
  std::size_t bad_at_;
  int reads_left_;
  std::size_t at_ = 0;
};

}  // namespace zavaz3::testing
