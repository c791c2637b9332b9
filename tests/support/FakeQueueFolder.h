// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "system/QueueFiles.h"

namespace zavaz3::testing {

// A queue folder in memory that knows what was synced: PowerCut() keeps only that (and a torn
// piece of the rest), and only the names the folder had at its last sync (a file made since is
// gone, a name replaced since is the older file); a killed program is a new queue over the same
// folder.
class FakeQueueFolder : public QueueFolder {
 public:
  struct Data {
    std::string bytes;
    std::size_t synced = 0;
  };
  std::map<std::string, std::shared_ptr<Data>> files;
  std::map<std::string, std::shared_ptr<Data>> names_synced;  // the names at the last folder sync
  int append_error = 0;                                       // set: every append fails with it
  int appends = 0;                                            // appends that wrote
  int lock_error = 0;
  std::string lock_name;  // the last file locked
  int folder_syncs = 0;
  // Called as a sync task starts, as if the receiving thread went on meanwhile.
  std::function<void()> sync_starts;

  // Each file keeps what was synced and at most `torn` bytes more.
  void PowerCut(std::size_t torn) {
    files = names_synced;
    for (auto& [name, data] : files) {
      data->bytes.resize(std::min(data->bytes.size(), data->synced + torn));
      data->synced = data->bytes.size();
    }
  }

  // The folder as a program killed now leaves it: what was appended, synced or not.
  FakeQueueFolder Killed() const {
    FakeQueueFolder copy;
    for (const auto& [name, data] : files) copy.files[name] = std::make_shared<Data>(*data);
    for (const auto& [name, data] : names_synced) {
      const auto same = std::find_if(files.begin(), files.end(),
                                     [&](const auto& file) { return file.second == data; });
      copy.names_synced[name] =
          same != files.end() ? copy.files[same->first] : std::make_shared<Data>(*data);
    }
    return copy;
  }

  std::string Text(const std::string& name) const {
    const auto found = files.find(name);
    return found == files.end() ? std::string() : found->second->bytes;
  }

  std::unique_ptr<QueueFile> Open(const std::string& name, bool empty, int& error) override {
    std::shared_ptr<Data>& data = files[name];
    if (!data) data = std::make_shared<Data>();
    if (empty) *data = Data{};
    error = 0;
    return std::make_unique<File>(*this, data);
  }
  int Replace(const std::string& from, const std::string& to) override {
    const auto found = files.find(from);
    if (found == files.end()) return ENOENT;
    files[to] = found->second;
    files.erase(found);
    return Sync();
  }
  int Sync() override {
    names_synced = files;
    ++folder_syncs;
    return 0;
  }
  int Lock(const std::string& name) override {
    lock_name = name;
    return lock_error;
  }
  std::string PathOf(const std::string& name) const override { return "/q/" + name; }

 private:
  class File : public QueueFile {
   public:
    File(FakeQueueFolder& folder, std::shared_ptr<Data> data)
        : folder_(folder), data_(std::move(data)) {}
    std::uint64_t Size() const override { return data_->bytes.size(); }
    int Append(std::string_view bytes) override {
      if (folder_.append_error != 0) return folder_.append_error;
      data_->bytes.append(bytes);
      ++folder_.appends;
      return 0;
    }
    int Sync() override {
      data_->synced = data_->bytes.size();
      return 0;
    }
    // Syncs what was appended by the time it runs, as fdatasync does: lines appended after the
    // task was made among them.
    std::function<int()> SyncTask() override {
      return [data = data_, &folder = folder_] {
        if (folder.sync_starts) std::exchange(folder.sync_starts, nullptr)();
        data->synced = data->bytes.size();
        return 0;
      };
    }
    int ReadAt(std::uint64_t offset, std::span<char> into, std::size_t& got) override {
      got = 0;
      if (offset >= data_->bytes.size()) return 0;
      got = std::min(into.size(), data_->bytes.size() - static_cast<std::size_t>(offset));
      std::copy_n(data_->bytes.begin() + static_cast<std::ptrdiff_t>(offset), got, into.begin());
      return 0;
    }

   private:
    FakeQueueFolder& folder_;
    std::shared_ptr<Data> data_;
  };
};

}  // namespace zavaz3::testing
