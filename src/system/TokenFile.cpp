// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/TokenFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace zavaz3 {

namespace {

// Closes the descriptor when it goes.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// The first line of the file, without its line end; nothing when no byte could be read.
std::optional<std::string> FirstLine(int fd) {
  std::string text;
  char buffer[512];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    if (const std::size_t end = text.find('\n'); end != std::string::npos) {
      text.resize(end);
      return text;
    }
  }
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::string> TokenFileRead(const std::string& path, std::string& why) {
  // One open: the file checked is the file read, whatever is renamed into its place meanwhile.
  const Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)};
  struct stat st {};
  if (file.fd < 0 || ::fstat(file.fd, &st) != 0) {
    why = "cannot read " + path + ": " + std::generic_category().message(errno);
    return std::nullopt;
  }
  if (st.st_uid != ::geteuid()) {
    why = path + " belongs to another user (uid " + std::to_string(st.st_uid) + ", not " +
          std::to_string(::geteuid()) + "): a token file must be your own";
    return std::nullopt;
  }
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    why = path + " may be read by others than its owner: chmod 600 " + path;
    return std::nullopt;
  }
  std::optional<std::string> token = FirstLine(file.fd);
  if (!token) {
    why = "cannot read a token from " + path;
    return std::nullopt;
  }
  while (!token->empty() && (token->back() == '\r' || token->back() == ' ')) token->pop_back();
  if (token->empty()) {
    why = path + " holds no token";
    return std::nullopt;
  }
  return token;
}

std::optional<std::string> TokenRead(const std::string& path, const char* variable,
                                     std::string& why) {
  if (!path.empty()) return TokenFileRead(path, why);
  const char* token = std::getenv(variable);
  return std::string(token != nullptr ? token : "");
}

}  // namespace zavaz3
