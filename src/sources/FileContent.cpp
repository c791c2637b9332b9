// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/FileContent.h"

#include <cstdio>
#include <memory>

#include "platform/FileOpen.h"

namespace zavaz3 {

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(FileOpen(path, "rb"), &std::fclose);
  if (!file) return std::nullopt;
  // Sized once from the file system so that a large capture needs its own size and no more.
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  std::string content;
  if (!ec) content.resize(static_cast<std::size_t>(size));
  const std::size_t got = std::fread(content.data(), 1, content.size(), file.get());
  if (got < content.size()) {
    content.resize(got);
  } else {
    // The size was unknown (a pipe) or the file grew since: take the rest too.
    char chunk[1 << 16];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) content.append(chunk, n);
  }
  if (std::ferror(file.get())) return std::nullopt;
  return content;
}

}  // namespace zavaz3
