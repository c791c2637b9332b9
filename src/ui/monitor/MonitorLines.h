// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace zavaz3 {

// The frame monitor's text as lines of bytes, the newest `limit` at most: appending costs a copy
// of the bytes, and the oldest lines give way a block at a time. CR LF, a lone CR and a lone LF
// each end a line; the line after the last end is open (empty after a text that ends its lines)
// and counts, as a text box counts its last, empty line.
class MonitorLines {
 public:
  explicit MonitorLines(int limit);

  void Append(std::string_view text);
  void Clear();

  int Count() const { return static_cast<int>(lines_ - first_); }
  // The line `index` of those kept, 0 the oldest; without its line end.
  std::string_view Line(int index) const;
  // How many lines have given way since the last Clear: the number of the oldest kept line.
  std::int64_t Dropped() const { return dropped_; }
  // The length of the longest line since the last Clear.
  std::size_t Widest() const { return widest_; }
  // The kept lines, each but the open last one ended by CR LF.
  std::string Text() const;

 private:
  static constexpr std::size_t kBlockLines = 4096;
  // Lines next to each other in one string; a line ends where the next begins.
  struct Block {
    std::string bytes;
    std::vector<std::size_t> starts;
  };

  std::size_t LastLineSize() const;
  void LineEnd();
  void DropOldest();

  int limit_;
  std::deque<Block> blocks_;
  std::size_t first_ = 0;  // in blocks_.front(): its lines before this one have given way
  std::size_t lines_ = 0;  // in all blocks, those given way in the front block included
  std::int64_t dropped_ = 0;
  std::size_t widest_ = 0;
  bool after_cr_ = false;  // the text so far ended in CR: an LF that comes next ends no line
};

}  // namespace zavaz3
