// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace zavaz3 {

// One file of a durable queue: appended to, read anywhere, synced on demand. Calls return 0 or
// the errno of the failure.
class QueueFile {
 public:
  virtual ~QueueFile() = default;
  virtual std::uint64_t Size() const = 0;
  virtual int Append(std::string_view bytes) = 0;
  // Brings what was appended to the disk, so that it outlasts a power cut.
  virtual int Sync() = 0;
  // The same as a task that may run later on another thread, while appends go on, and after
  // this file was closed or replaced; it syncs at least what was appended before this call.
  // A file that cannot sync apart from itself syncs here and gives the outcome.
  virtual std::function<int()> SyncTask() {
    const int error = Sync();
    return [error] { return error; };
  }
  // Reads at most into.size() bytes at offset; got is the count read (less at the end).
  virtual int ReadAt(std::uint64_t offset, std::span<char> into, std::size_t& got) = 0;
};

// The folder of a durable queue, as a seam: tests pass one that forgets what was not synced.
class QueueFolder {
 public:
  virtual ~QueueFolder() = default;
  // Opens the file, making it empty when it is missing (or when `empty` is asked).
  virtual std::unique_ptr<QueueFile> Open(const std::string& name, bool empty, int& error) = 0;
  // Renames `from` over `to` and syncs the folder, so that after a power cut `to` is either
  // file whole. May run on another thread than the other calls (in a sync task).
  virtual int Replace(const std::string& from, const std::string& to) = 0;
  // Brings the folder's names to the disk: a file just made is there after a power cut. May run
  // on another thread than the other calls (in a sync task).
  virtual int Sync() = 0;
  // Holds the file's lock for as long as the folder lives; EWOULDBLOCK when another process
  // holds it.
  virtual int Lock(const std::string& name) = 0;
  // The path of a file, as a message names it.
  virtual std::string PathOf(const std::string& name) const = 0;
};

// The real folder (POSIX calls).
std::unique_ptr<QueueFolder> QueueFolderAt(const std::filesystem::path& folder);

}  // namespace zavaz3
