// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "history/CaptureColumns.h"
#include "system/FileOpen.h"

namespace zavaz3 {

// What a capture file is now: its size, time of change and identity, or why they could not be
// learnt.
struct FileLook {
  std::int64_t size = 0;
  std::filesystem::file_time_type modified{};
  FileNumber identity;
  std::optional<std::string> failure;
};

FileLook FileLookUp(const std::filesystem::path& path);

// A capture decoded as far as it was read, with what the file was then.
struct CachedCapture {
  std::filesystem::path path;
  std::int64_t read = 0;  // the bytes decoded, from the start of the file
  std::filesystem::file_time_type modified{};
  FileNumber identity;
  // The last bytes decoded: a file that still holds them there has only grown since, as a daily
  // capture grows by appends, and is read on from there.
  std::vector<std::uint8_t> tail;
  CaptureColumns records;

  // Whether the file is as it was when it was read.
  bool Current(const FileLook& look) const {
    return read == look.size && modified == look.modified && identity == look.identity;
  }
  std::size_t MemoryBytes() const;
};

// Brings the capture up to the file as `look` found it: the bytes added since are decoded after
// the others; a file that was replaced or shortened is decoded again from its start. `piece` is
// the caller's memory for the reads. Returns why the file could not be read, or read to its end;
// the records decoded before a failure stay.
std::optional<std::string> CaptureRefresh(CachedCapture& capture, const FileLook& look,
                                          std::vector<std::uint8_t>& piece);

// Brings the records of a SatNOGS export up to the file as `look` found it: one that changed is
// read again from its start, as `zavaz3 satnogs` reads it (an export is rewritten whole, its
// newest line first), and only its records that have a time are kept. Returns why the file could
// not be read, or read to its end; the records read before a failure stay, and the export is read
// again by the next refresh.
std::optional<std::string> ExportRefresh(CachedCapture& capture, const FileLook& look);

// The decoded captures kept for the next query, keyed by path: once their memory passes the
// budget, the least recently used are given up. A capture being brought up to date is taken out,
// and given back once done, so that two threads each work on captures of their own.
class CaptureCache {
 public:
  explicit CaptureCache(std::size_t budget_bytes) : budget_(budget_bytes) {}

  // The capture kept for the path, taken out of the cache, or a new one that holds nothing yet.
  std::unique_ptr<CachedCapture> Take(const std::filesystem::path& path);
  // Keeps the capture as the most recently used; one larger than the whole budget is let go.
  void Give(std::unique_ptr<CachedCapture> capture);

  std::size_t Bytes() const;
  std::size_t Count() const;

 private:
  struct Kept {
    std::unique_ptr<CachedCapture> capture;
    std::size_t bytes;  // as counted when it was given
  };
  using Order = std::list<Kept>;  // the most recently used first

  // Takes the capture out of the order and the count.
  std::unique_ptr<CachedCapture> Forget(Order::iterator kept);

  std::size_t budget_;
  mutable std::mutex mutex_;
  Order order_;
  std::unordered_map<std::string, Order::iterator> by_path_;
  std::size_t bytes_ = 0;
};

}  // namespace zavaz3
