// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/monitor/MonitorLines.h"

#include <algorithm>
#include <cstring>

namespace zavaz3 {

// The limit is raised to at least 1, and Clear sets up one open, empty line, so Count() is never
// below 1 and Line(Count() - 1) always exists.
MonitorLines::MonitorLines(int limit) : limit_(std::max(limit, 1)) {
  Clear();
}

void MonitorLines::Clear() {
  blocks_.clear();
  blocks_.emplace_back();
  // The open line begins at byte 0; each entry of starts marks one line, so Count() is 1 after
  // Clear.
  blocks_.back().starts.push_back(0);
  first_ = 0;
  lines_ = 1;
  dropped_ = 0;
  widest_ = 0;
  after_cr_ = false;
}

std::string_view MonitorLines::Line(int index) const {
  const std::size_t n = first_ + static_cast<std::size_t>(index);
  const Block& block = blocks_[n / kBlockLines];
  const std::size_t k = n % kBlockLines;
  const std::size_t begin = block.starts[k];
  // A line ends where the next one in its block begins; the block's last line runs to the end of
  // its bytes, since the next line starts in a new block.
  const std::size_t end = k + 1 < block.starts.size() ? block.starts[k + 1] : block.bytes.size();
  return std::string_view(block.bytes).substr(begin, end - begin);
}

void MonitorLines::Append(std::string_view text) {
  // A CR LF split across two calls: the CR already ended the line, so the LF that opens this text
  // is skipped; an empty text leaves after_cr_ as it was.
  if (after_cr_ && !text.empty() && text.front() == '\n') text.remove_prefix(1);
  if (!text.empty()) after_cr_ = text.back() == '\r';
  while (!text.empty()) {
    // Two searches that run over the bytes in wide steps beat one that tests each byte twice.
    const void* lf = std::memchr(text.data(), '\n', text.size());
    const std::size_t lf_at =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) : text.size();
    // CR is searched for only before the first LF, so the earlier of the two ends wins.
    const void* cr = std::memchr(text.data(), '\r', lf_at);
    const std::size_t end =
        cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - text.data()) : lf_at;
    blocks_.back().bytes.append(text.data(), end);
    // No line end is left, so the bytes stay in the open line and only the widest length is
    // updated.
    if (end == text.size()) {
      widest_ = std::max(widest_, LastLineSize());
      return;
    }
    // A CR with an LF right after it consumes both; for "a\r\nb", end is 1, three bytes go,
    // LineEnd runs, and "b" opens the next line.
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    text.remove_prefix(end + (crlf ? 2 : 1));
    LineEnd();
  }
}

std::size_t MonitorLines::LastLineSize() const {
  const Block& block = blocks_.back();
  return block.bytes.size() - block.starts.back();
}

void MonitorLines::LineEnd() {
  widest_ = std::max(widest_, LastLineSize());
  // A block holds at most kBlockLines lines, so the new line starts a new block.
  if (blocks_.back().starts.size() == kBlockLines) {
    const std::size_t size = blocks_.back().bytes.size();
    blocks_.emplace_back();
    blocks_.back().bytes.reserve(size);  // lines are much alike: spares the string's regrowth
    blocks_.back().starts.reserve(kBlockLines);
  }
  Block& block = blocks_.back();
  block.starts.push_back(block.bytes.size());
  ++lines_;
  // Past the limit, exactly one line gives way for each line that is added.
  if (Count() > limit_) DropOldest();
}

void MonitorLines::DropOldest() {
  ++first_;
  ++dropped_;
  // The front block is freed only once all its lines have given way; lowering lines_ with first_
  // set back to 0 keeps Count() unchanged.
  if (first_ == kBlockLines) {
    blocks_.pop_front();
    first_ = 0;
    lines_ -= kBlockLines;
  }
}

std::string MonitorLines::Text() const {
  std::string text;
  for (int i = 0; i < Count(); ++i) {
    // Lines are joined by CR LF, and the open last line gets no ending.
    if (i > 0) text.append("\r\n");
    text.append(Line(i));
  }
  return text;
}

}  // namespace zavaz3
