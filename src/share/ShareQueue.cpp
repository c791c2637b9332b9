// SPDX-License-Identifier: GPL-3.0-or-later
#include "share/ShareQueue.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <system_error>
#include <utility>
#include <vector>

#include <libdeflate.h>

namespace zavaz3 {

namespace {

constexpr std::size_t kReadSize = 64 * 1024;
// Longer than any frame's line (a KISS frame is at most 64 KiB, twice that in hex): a longer
// run without a newline is damage, skipped a piece at a time.
constexpr std::size_t kLineLimit = 1024 * 1024;
// The journal is copied once the frames that left take this much of it and three times what is
// still queued, or as soon as it is empty past a smaller size: the copy costs at most a third of
// what was sent, and the files stay within a few megabytes of what is queued.
constexpr std::uint64_t kCompactAt = 1024 * 1024;
constexpr std::uint64_t kCompactEmptyAt = 64 * 1024;

// Past this many bytes, the lines added are written at once: however many frames one read of the
// link delivers, the buffer stays where it is and is not grown (and its fresh pages touched) anew.
constexpr std::size_t kAddedLimit = 64 * 1024;

void Hex8Append(std::string& text, std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char digits[8];
  for (int k = 7; k >= 0; --k, value >>= 4) digits[k] = kDigits[value & 0xF];
  text.append(digits, sizeof digits);
}

std::string Hex8(std::uint32_t value) {
  std::string text;
  Hex8Append(text, value);
  return text;
}

std::optional<std::uint64_t> Number(std::string_view text, int base = 10) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "<CRC> <text>": the text when the check holds.
std::optional<std::string_view> Checked(std::string_view line) {
  if (line.size() < 9 || line[8] != ' ') return std::nullopt;
  const std::optional<std::uint64_t> crc = Number(line.substr(0, 8), 16);
  const std::string_view text = line.substr(9);
  if (!crc || *crc != Crc32(text)) return std::nullopt;
  return text;
}

std::string CheckedLine(std::string_view text) {
  return Hex8(Crc32(text)).append(" ").append(text).append("\n");
}

std::string Header(std::string_view start, std::uint64_t generation) {
  return std::string(start).append(std::to_string(generation)).append("\n");
}

std::string SentLine(std::uint64_t generation, std::uint64_t offset) {
  const std::string text = std::to_string(generation) + " " + std::to_string(offset);
  return CheckedLine(text);
}

}  // namespace

std::uint32_t Crc32(std::string_view bytes) {
  return libdeflate_crc32(0, bytes.data(), bytes.size());
}

ShareQueue::ShareQueue(QueueFolder& folder, const QueueNames& names)
    : folder_(folder), names_(names), header_start_(std::string(names.header_tag).append(" 1 ")) {}

std::string ShareQueue::JournalPath() const {
  return folder_.PathOf(std::string(names_.journal));
}

std::optional<std::string> ShareQueue::Fail(std::string_view what, const std::string& name,
                                            int error) {
  std::string told = "cannot ";
  told.append(what).append(" ").append(folder_.PathOf(name)).append(": ");
  told.append(error == EWOULDBLOCK ? std::string(names_.lock_holder)
                                   : std::generic_category().message(error));
  if (!failure_) failure_ = told;
  return told;
}

std::optional<std::string> ShareQueue::Open() {
  if (const int error = folder_.Lock(std::string(names_.lock))) {
    return Fail("lock", std::string(names_.lock), error);
  }
  const std::string name(names_.journal);
  bool created = false;
  if (auto failure = JournalOpen(created)) return failure;
  if (auto failure = SentOpen()) return failure;
  // A new journal's name must outlast a power cut as its lines do; an old one's lines, which a
  // killed program may have left unsynced, are synced before any of them goes out.
  if (const int error = created ? folder_.Sync() : journal_->Sync()) {
    return Fail("write", name, error);
  }
  synced_ = end_;
  added_.reserve(2 * kAddedLimit);
  for (std::uint64_t at = head_; at < end_;) {
    const std::optional<Line> line = LineAt(at);
    if (!line) return failure_;
    if (line->whole && Checked(line->text)) {
      ++depth_;
    } else {
      ++damaged_;
    }
    at = line->end;
  }
  committed_ = synced_entries_ = depth_;
  return std::nullopt;
}

std::optional<std::string> ShareQueue::JournalOpen(bool& created) {
  const std::string name(names_.journal);
  int error = 0;
  journal_ = folder_.Open(name, false, error);
  if (!journal_) return Fail("open", name, error);
  created = journal_->Size() == 0;
  if (created) {
    if ((error = journal_->Append(Header(header_start_, generation_))) ||
        (error = journal_->Sync())) {
      return Fail("write", name, error);
    }
  }
  end_ = journal_->Size();
  const std::optional<Line> header = LineAt(0);
  if (!header) return failure_;
  const std::optional<std::uint64_t> generation =
      header->text.starts_with(header_start_) ? Number(header->text.substr(header_start_.size()))
                                              : std::nullopt;
  if (!header->whole || !generation) {
    failure_ =
        "cannot use " + folder_.PathOf(name) + ": not a queue of " + std::string(names_.contents);
    return failure_;
  }
  generation_ = *generation;
  first_ = head_ = header->end;
  // A line torn by a power cut stays a line of its own, which its check skips.
  std::array<char, 1> last{};
  std::size_t got = 0;
  if ((error = journal_->ReadAt(end_ - 1, last, got))) return Fail("read", name, error);
  if (got == 1 && last[0] != '\n') {
    if ((error = journal_->Append("\n")) || (error = journal_->Sync())) {
      return Fail("write", name, error);
    }
    end_ = journal_->Size();
  }
  return std::nullopt;
}

std::optional<std::string> ShareQueue::SentOpen() {
  const std::string name(names_.sent);
  int error = 0;
  sent_ = folder_.Open(name, false, error);
  if (!sent_) return Fail("open", name, error);
  std::string rest;    // a line not complete yet
  bool stale = false;  // a line points past the journal's end
  std::string piece(kReadSize, '\0');
  for (std::uint64_t at = 0; at < sent_->Size();) {
    std::size_t got = 0;
    if ((error = sent_->ReadAt(at, piece, got))) return Fail("read", name, error);
    if (got == 0) break;
    at += got;
    rest.append(piece, 0, got);
    std::size_t start = 0;
    for (std::size_t nl; (nl = rest.find('\n', start)) != std::string::npos; start = nl + 1) {
      const std::optional<std::string_view> text =
          Checked(std::string_view(rest).substr(start, nl - start));
      const std::size_t space = text ? text->find(' ') : std::string_view::npos;
      if (space == std::string_view::npos) continue;
      const auto generation = Number(text->substr(0, space));
      const auto offset = Number(text->substr(space + 1));
      if (generation != generation_ || !offset) continue;
      if (*offset >= first_ && *offset <= end_) {
        head_ = *offset;
      } else {
        stale = true;
      }
    }
    rest.erase(0, start);
    if (rest.size() > kLineLimit) rest.clear();
  }
  // The journal lost lines that the record had seen leave (a power cut of an older version): once
  // frames received later grow the journal past it, such a line would count them as sent.
  if (stale) return SentRewrite();
  if (!rest.empty()) {
    if ((error = sent_->Append("\n")) || (error = sent_->Sync())) return Fail("write", name, error);
  }
  return std::nullopt;
}

std::optional<std::string> ShareQueue::SentRewrite() {
  const std::string name(names_.sent);
  const std::string next_name = name + ".new";
  int error = 0;
  std::unique_ptr<QueueFile> next = folder_.Open(next_name, true, error);
  if (!next) return Fail("write", next_name, error);
  if (head_ > first_ && (error = next->Append(SentLine(generation_, head_)))) {
    return Fail("write", next_name, error);
  }
  if ((error = next->Sync())) return Fail("write", next_name, error);
  if ((error = folder_.Replace(next_name, name))) return Fail("replace", name, error);
  sent_ = std::move(next);
  return std::nullopt;
}

std::optional<ShareQueue::Line> ShareQueue::LineAt(std::uint64_t offset) {
  for (std::size_t want = kReadSize;; want *= 2) {
    if (offset >= buffer_at_ && offset < buffer_at_ + buffer_.size()) {
      const std::size_t from = static_cast<std::size_t>(offset - buffer_at_);
      const std::size_t nl = buffer_.find('\n', from);
      if (nl != std::string::npos) {
        return Line{buffer_at_ + nl + 1, std::string_view(buffer_).substr(from, nl - from), true};
      }
      const bool at_end = buffer_at_ + buffer_.size() >= end_;
      if (at_end || buffer_.size() - from >= kLineLimit) {
        return Line{buffer_at_ + buffer_.size(), std::string_view(buffer_).substr(from), false};
      }
    }
    buffer_.resize(std::min<std::size_t>(want, kLineLimit));
    buffer_at_ = offset;
    std::size_t got = 0;
    if (const int error = journal_->ReadAt(offset, buffer_, got)) {
      buffer_.clear();
      Fail("read", std::string(names_.journal), error);
      return std::nullopt;
    }
    buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(got, end_ - offset)));
    if (buffer_.empty()) return Line{end_, {}, false};  // the file is shorter than it was
  }
}

void ShareQueue::Add(std::string_view body) {
  if (failure_) return;
  Hex8Append(added_, Crc32(body));
  added_.append(" ").append(body).append("\n");
  ++uncommitted_;
  if (added_.size() >= kAddedLimit) Commit();  // a failure is kept for the caller's Commit
}

std::optional<std::string> ShareQueue::Commit() {
  if (failure_ || added_.empty()) return failure_;
  const std::string name(names_.journal);
  const std::int64_t count = std::exchange(uncommitted_, 0);
  const int error = journal_->Append(added_);
  added_.clear();  // its room is kept for the next arrival
  if (error != 0) return Fail("write", name, error);
  journal_unsynced_ = true;
  end_ = journal_->Size();
  depth_ += count;
  committed_ += count;
  return std::nullopt;
}

std::function<int()> ShareQueue::SyncTask(bool sent_too) {
  if (failure_ || sync_running_) return {};
  const std::string name(names_.journal);
  const std::string sent_name(names_.sent);
  std::vector<SyncStep> steps;
  const auto replace = [&folder = folder_](const std::string& file) {
    return [&folder, file] { return folder.Replace(file + ".new", file); };
  };
  if (replace_due_) {
    // The files of the next generation, frames committed since among them, whole before they
    // take the old ones' places: the journal first, as the sent lines count only for it.
    steps.push_back({"write", name + ".new", journal_->SyncTask()});
    steps.push_back({"replace", name, replace(name)});
    steps.push_back({"write", sent_name + ".new", sent_->SyncTask()});
    steps.push_back({"replace", sent_name, replace(sent_name)});
    replace_due_ = journal_unsynced_ = sent_unsynced_ = false;
    sync_ends_compaction_ = true;
    sync_journal_to_ = end_;
    sync_entries_to_ = committed_;
  }
  if (journal_unsynced_) {
    steps.push_back({"write", name, journal_->SyncTask()});
    journal_unsynced_ = false;
    sync_journal_to_ = end_;
    sync_entries_to_ = committed_;
  }
  if (sent_too && sent_unsynced_) {
    steps.push_back({"write", sent_name, sent_->SyncTask()});
    sent_unsynced_ = false;
  }
  if (steps.empty()) return {};
  sync_running_ = true;
  std::vector<std::function<int()>> runs;
  for (SyncStep& step : steps) runs.push_back(std::move(step.run));
  sync_steps_ = std::move(steps);
  return [runs = std::move(runs), failed_at = sync_failed_at_] {
    for (std::size_t k = 0; k < runs.size(); ++k) {
      if (const int error = runs[k]()) {
        *failed_at = k;
        return error;
      }
    }
    return 0;
  };
}

std::optional<std::string> ShareQueue::SyncEnded(int error) {
  sync_running_ = false;
  const bool compaction = std::exchange(sync_ends_compaction_, false);
  const std::optional<std::uint64_t> journal_to = std::exchange(sync_journal_to_, std::nullopt);
  if (error != 0) {
    const SyncStep& step = sync_steps_.at(std::min(*sync_failed_at_, sync_steps_.size() - 1));
    return Fail(step.what, step.name, error);
  }
  if (journal_to) {
    synced_ = std::max(synced_, *journal_to);
    synced_entries_ = std::max(synced_entries_, sync_entries_to_);
  }
  if (compaction) compacting_ = false;
  return std::nullopt;
}

std::optional<std::string> ShareQueue::Sync() {
  const std::function<int()> task = SyncTask(true);
  if (!task) return failure_;
  return SyncEnded(task());
}

bool ShareQueue::FrontFind() {
  while (!failure_ && head_ < synced_) {
    const std::optional<Line> line = LineAt(head_);
    if (!line) return false;
    if (line->whole) {
      if (const auto body = Checked(line->text)) {
        front_ = std::string(*body);
        front_end_ = line->end;
        return true;
      }
    }
    head_ = line->end;  // damaged: counted when the queue was opened
  }
  return false;
}

std::optional<std::string> ShareQueue::Front() {
  if (!front_ && !FrontFind()) return std::nullopt;
  return front_;
}

std::optional<std::string> ShareQueue::Pop() {
  if (failure_) return failure_;
  if (!front_ && !FrontFind()) return std::nullopt;
  return Leave(front_end_, 1);
}

std::int64_t ShareQueue::FrontBatch(const std::function<bool(std::string_view)>& take) {
  batch_end_ = head_;
  batch_count_ = 0;
  for (std::uint64_t at = head_; !failure_ && at < synced_;) {
    const std::optional<Line> line = LineAt(at);
    if (!line) break;
    if (line->whole) {
      if (const auto body = Checked(line->text)) {
        if (!take(*body)) break;
        ++batch_count_;
      }
    }
    at = batch_end_ = line->end;  // a damaged line goes with the batch: counted at the open
  }
  return batch_count_;
}

std::optional<std::string> ShareQueue::PopBatch() {
  if (failure_) return failure_;
  if (batch_count_ == 0) return std::nullopt;
  return Leave(batch_end_, std::exchange(batch_count_, 0));
}

std::optional<std::string> ShareQueue::Leave(std::uint64_t end, std::int64_t count) {
  head_ = end;
  front_.reset();
  batch_count_ = 0;
  depth_ -= count;
  left_ += count;
  const std::string name(names_.sent);
  if (const int error = sent_->Append(SentLine(generation_, head_))) {
    return Fail("write", name, error);
  }
  sent_unsynced_ = true;
  return Compact();
}

std::optional<std::string> ShareQueue::Compact() {
  if (compacting_) return std::nullopt;  // the last one's files wait for their names
  const std::uint64_t done = head_ - first_;
  const std::uint64_t rest = end_ - head_;
  if (!(done >= kCompactAt && done >= 3 * rest) && !(rest == 0 && done >= kCompactEmptyAt)) {
    return std::nullopt;
  }
  const std::string name(names_.journal);
  const std::string next_name = name + ".new";
  int error = 0;
  std::unique_ptr<QueueFile> next = folder_.Open(next_name, true, error);
  if (!next) return Fail("write", next_name, error);
  if ((error = next->Append(Header(header_start_, generation_ + 1))))
    return Fail("write", next_name, error);
  std::string piece(kReadSize, '\0');
  for (std::uint64_t at = head_; at < end_;) {
    std::size_t got = 0;
    if ((error = journal_->ReadAt(at, piece, got))) return Fail("read", name, error);
    if (got == 0) break;
    got = static_cast<std::size_t>(std::min<std::uint64_t>(got, end_ - at));
    if ((error = next->Append(std::string_view(piece).substr(0, got)))) {
      return Fail("write", next_name, error);
    }
    at += got;
  }
  const std::string sent_name(names_.sent);
  std::unique_ptr<QueueFile> sent = folder_.Open(sent_name + ".new", true, error);
  if (!sent) return Fail("write", sent_name + ".new", error);
  // From here on frames are committed to, and leave, the next generation's files; a sync task
  // gives them their names (until then, after a power cut, this generation's files are the queue
  // and the frames that left since go out again).
  journal_ = std::move(next);
  sent_ = std::move(sent);
  const std::uint64_t first = Header(header_start_, generation_ + 1).size();
  const auto moved = [&](std::uint64_t at) { return at <= head_ ? first : first + (at - head_); };
  synced_ = moved(synced_);  // synced in this generation's journal, which stays until then
  if (sync_journal_to_) sync_journal_to_ = moved(*sync_journal_to_);
  ++generation_;
  first_ = head_ = first;
  end_ = journal_->Size();
  buffer_.clear();
  buffer_at_ = 0;
  journal_unsynced_ = sent_unsynced_ = false;
  compacting_ = replace_due_ = true;
  return std::nullopt;
}

}  // namespace zavaz3
