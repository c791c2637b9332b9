// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TokenFile.h"

#include <cerrno>
#include <fstream>
#include <system_error>

#include <sys/stat.h>

namespace zavaz3 {

std::optional<std::string> TokenFileRead(const std::string& path, std::string& why) {
  struct stat st {};
  // A missing or unreachable file gives the system's reason for errno.
  if (::stat(path.c_str(), &st) != 0) {
    why = "cannot read " + path + ": " + std::generic_category().message(errno);
    return std::nullopt;
  }
  // Any group or other permission bit refuses the file, even execute: 0640 is refused, while 0600
  // and 0400 pass.
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    why = path + " may be read by others than its owner: chmod 600 " + path;
    return std::nullopt;
  }
  std::ifstream in(path);
  std::string token;
  // Only the first line is read. An empty file fails here.
  if (!in || !std::getline(in, token)) {
    why = "cannot read a token from " + path;
    return std::nullopt;
  }
  while (!token.empty() && (token.back() == '\r' || token.back() == ' ')) token.pop_back();
  // A first line holding only spaces or CRs ends up empty.
  if (token.empty()) {
    why = path + " holds no token";
    return std::nullopt;
  }
  return token;
}

}  // namespace zavaz3
