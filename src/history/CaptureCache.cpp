// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/CaptureCache.h"

#include <algorithm>
#include <limits>
#include <system_error>

#include "history/RangeRecords.h"
#include "sources/ByteReader.h"

namespace zavaz3 {

namespace {

constexpr std::size_t kTailLength = 64;

// Keeps the last kTailLength bytes of what was decoded, the piece just decoded included.
void TailKeep(std::vector<std::uint8_t>& tail, std::span<const std::uint8_t> piece) {
  const std::size_t take = std::min(piece.size(), kTailLength);
  tail.insert(tail.end(), piece.end() - static_cast<std::ptrdiff_t>(take), piece.end());
  if (tail.size() > kTailLength) {
    tail.erase(tail.begin(), tail.end() - static_cast<std::ptrdiff_t>(kTailLength));
  }
}

// Whether the file still holds the bytes last decoded where they were.
bool TailHolds(SeekableByteReader& file, const CachedCapture& capture) {
  std::vector<std::uint8_t> there(capture.tail.size());
  const std::int64_t at = capture.read - static_cast<std::int64_t>(there.size());
  const ReadOutcome got = file.ReadAt(at, there);
  return !got.failure && got.size == there.size() && there == capture.tail;
}

void StartOver(CachedCapture& capture) {
  capture.read = 0;
  capture.tail.clear();
  capture.records = CaptureColumns();
}

}  // namespace

FileLook FileLookUp(const std::filesystem::path& path) {
  FileLook look;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (!ec) look.modified = std::filesystem::last_write_time(path, ec);
  if (ec) {
    look.failure = ec.message();
    return look;
  }
  look.size = static_cast<std::int64_t>(size);
  look.identity = FileNumberOf(path);
  return look;
}

std::size_t CachedCapture::MemoryBytes() const {
  return sizeof(*this) + path.native().capacity() + tail.capacity() + records.MemoryBytes() -
         sizeof(records);
}

std::optional<std::string> CaptureRefresh(CachedCapture& capture, const FileLook& look,
                                          std::vector<std::uint8_t>& piece) {
  if (look.failure) return look.failure;
  OpenedInput input = FileInputOpen(capture.path);
  SeekableByteReader* file = input.reader ? input.reader->Seekable() : nullptr;
  if (file == nullptr) return input.reader ? "not a regular file" : input.failure;
  if (look.size < capture.read || (capture.read > 0 && !TailHolds(*file, capture))) {
    StartOver(capture);
  }
  capture.modified = look.modified;
  capture.identity = look.identity;
  std::optional<std::string> failure;
  // Up to the size looked up: what is appended meanwhile is read by the next refresh.
  while (capture.read < look.size) {
    const auto want = static_cast<std::size_t>(
        std::min<std::int64_t>(look.size - capture.read, static_cast<std::int64_t>(piece.size())));
    const ReadOutcome got = file->ReadAt(capture.read, {piece.data(), want});
    if (got.failure || got.size == 0) {
      failure = got.failure;
      break;
    }
    const std::span<const std::uint8_t> bytes(piece.data(), got.size);
    capture.records.Feed(bytes);
    TailKeep(capture.tail, bytes);
    capture.read += static_cast<std::int64_t>(got.size);
    capture.records.Expect(look.size);
  }
  capture.records.ShrinkToFit();
  return failure;
}

std::optional<std::string> ExportRefresh(CachedCapture& capture, const FileLook& look) {
  if (look.failure) return look.failure;
  StartOver(capture);
  capture.modified = {};  // as no file is: read again unless read whole below
  // The load opens the file once and reads it from that opening only.
  FileNumber opened;
  const InputOpener open = [&opened](const std::filesystem::path& path) {
    return NumberedFileOpen(path, opened);
  };
  const std::vector<HistoryFailure> failures = RangeRecordsRead(
      {{capture.path, InputKind::Satnogs}}, std::numeric_limits<std::int64_t>::min(),
      std::numeric_limits<std::int64_t>::max(),
      [&capture](const RecordStore& store, std::span<const int> numbers) {
        for (const int n : numbers) {
          // Never null for a decoded frame, whose values are whole multiples of their scale.
          if (const RawValues* raw = store.RawRead(n)) {
            capture.records.Append(*store.TimeMs(n), *raw);
          }
        }
        return true;
      },
      open);
  capture.records.ShrinkToFit();
  if (!failures.empty()) return failures.front().reason;
  // Another export was renamed over the one looked up before it was opened: what was read
  // answers this call, and the export is read again by the next.
  if (opened != look.identity) return std::nullopt;
  capture.read = look.size;
  capture.modified = look.modified;
  capture.identity = look.identity;
  return std::nullopt;
}

std::unique_ptr<CachedCapture> CaptureCache::Take(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  const auto found = by_path_.find(path.string());
  if (found == by_path_.end()) {
    auto capture = std::make_unique<CachedCapture>();
    capture->path = path;
    return capture;
  }
  return Forget(found->second);
}

void CaptureCache::Give(std::unique_ptr<CachedCapture> capture) {
  const std::size_t size = capture->MemoryBytes();
  std::string key = capture->path.string();
  std::lock_guard lock(mutex_);
  if (const auto found = by_path_.find(key); found != by_path_.end()) Forget(found->second);
  if (size > budget_) return;
  order_.push_front({std::move(capture), size});
  by_path_.emplace(std::move(key), order_.begin());
  bytes_ += size;
  while (bytes_ > budget_) Forget(std::prev(order_.end()));
}

std::unique_ptr<CachedCapture> CaptureCache::Forget(Order::iterator kept) {
  std::unique_ptr<CachedCapture> capture = std::move(kept->capture);
  bytes_ -= kept->bytes;
  by_path_.erase(capture->path.string());
  order_.erase(kept);
  return capture;
}

std::size_t CaptureCache::Bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

std::size_t CaptureCache::Count() const {
  std::lock_guard lock(mutex_);
  return order_.size();
}

}  // namespace zavaz3
