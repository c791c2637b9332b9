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

}  // namespace zavaz3::testing
