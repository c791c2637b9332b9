// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/QueueFiles.h"

#include <cerrno>
#include <memory>
#include <vector>

#include "system/Descriptor.h"
#include "system/FileSync.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zavaz3 {

namespace {

int Errno() {
  return errno != 0 ? errno : EIO;
}

class PosixQueueFile : public QueueFile {
 public:
  // The size is taken once at opening and from then on kept up to date by Append; where fstat
  // fails it starts at 0.
  explicit PosixQueueFile(int fd) : fd_(fd) {
    struct stat st {};
    if (::fstat(fd_, &st) == 0) size_ = static_cast<std::uint64_t>(st.st_size);
  }
  ~PosixQueueFile() override { ::close(fd_); }
  PosixQueueFile(const PosixQueueFile&) = delete;
  PosixQueueFile& operator=(const PosixQueueFile&) = delete;

  std::uint64_t Size() const override { return size_; }

  // The descriptor was opened with O_APPEND, so each write lands at the end; a short write goes on
  // with the rest, EINTR retries, and each written piece is added to size_ at once, so Size stays
  // right even when a later piece fails.
  int Append(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return Errno();
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
      size_ += static_cast<std::uint64_t>(n);
    }
    return 0;
  }

  int Sync() override { return DescriptorDataSync(fd_); }

  // A descriptor of its own: the file may be closed, or replaced by a compaction, meanwhile.
  std::function<int()> SyncTask() override {
    // dup gives a second descriptor on the same open file, so the task can sync it after this
    // object has closed fd_; where dup fails, the task only reports that errno.
    const int copy = ::dup(fd_);
    if (copy < 0) {
      const int error = Errno();
      return [error] { return error; };
    }
    // The copy is closed when the last copy of the task goes, whether or not it ever ran.
    const std::shared_ptr<int> held(new int(copy), [](const int* fd) {
      ::close(*fd);
      delete fd;
    });
    return [held] { return DescriptorDataSync(*held); };
  }

  int ReadAt(std::uint64_t offset, std::span<char> into, std::size_t& got) override {
    return DescriptorReadAt(fd_, offset, into, got);
  }

 private:
  int fd_;
  std::uint64_t size_ = 0;
};

class PosixQueueFolder : public QueueFolder {
 public:
  explicit PosixQueueFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}
  ~PosixQueueFolder() override {
    for (const int fd : locks_) ::close(fd);
  }
  PosixQueueFolder(const PosixQueueFolder&) = delete;
  PosixQueueFolder& operator=(const PosixQueueFolder&) = delete;

  std::unique_ptr<QueueFile> Open(const std::string& name, bool empty, int& error) override {
    // O_TRUNC only when an empty file is asked for; O_CREAT makes a missing one with mode 0644,
    // less the umask.
    const int flags = O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | (empty ? O_TRUNC : 0);
    const int fd = ::open((folder_ / name).c_str(), flags, 0644);
    if (fd < 0) {
      error = Errno();
      return nullptr;
    }
    error = 0;
    return std::make_unique<PosixQueueFile>(fd);
  }

  int Replace(const std::string& from, const std::string& to) override {
    // The folder is synced only after the rename succeeded; a failed rename returns its errno at
    // once.
    if (::rename((folder_ / from).c_str(), (folder_ / to).c_str()) != 0) return Errno();
    return FolderSync(folder_);
  }

  int Sync() override { return FolderSync(folder_); }

  int Lock(const std::string& name) override {
    const int fd = ::open((folder_ / name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return Errno();
    // A non-blocking exclusive lock fails at once with EWOULDBLOCK instead of waiting; on success
    // the descriptor is kept in locks_, since closing it would drop the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = Errno();
      ::close(fd);
      return error;
    }
    locks_.push_back(fd);
    return 0;
  }

  std::string PathOf(const std::string& name) const override { return (folder_ / name).string(); }

 private:
  std::filesystem::path folder_;
  std::vector<int> locks_;
};

}  // namespace

std::unique_ptr<QueueFolder> QueueFolderAt(const std::filesystem::path& folder) {
  return std::make_unique<PosixQueueFolder>(folder);
}

}  // namespace zavaz3
