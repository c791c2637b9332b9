// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/FileContent.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/FileOpen.h"

namespace zavaz3 {

namespace {

std::error_code LastError() {
  return {errno != 0 ? errno : EIO, std::generic_category()};
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::error_code ec;
  return ReadWholeFile(path, ec);
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::error_code& ec) {
  errno = 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(FileOpen(path, "rb"), &std::fclose);
  if (!file) {
    ec = LastError();
    return std::nullopt;
  }
  // Sized once from the file system so that a large capture needs its own size and no more.
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  std::string content;
  if (!ec) content.resize(static_cast<std::size_t>(size));
  errno = 0;
  const std::size_t got = std::fread(content.data(), 1, content.size(), file.get());
  if (got < content.size()) {
    content.resize(got);
  } else {
    // The size was unknown (a pipe) or the file grew since: take the rest too.
    char chunk[1 << 16];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) content.append(chunk, n);
  }
  if (std::ferror(file.get())) {
    ec = LastError();  // set by the read that failed, which ended the reading
    return std::nullopt;
  }
  ec.clear();
  return content;
}

}  // namespace zavaz3
