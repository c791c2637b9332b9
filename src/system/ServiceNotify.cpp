// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/ServiceNotify.h"

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <system_error>
#include <utility>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace zavaz3 {

namespace {

// A whole decimal number above 0, nothing before or after it.
std::optional<long long> PositiveNumber(const char* text) {
  if (text == nullptr) return std::nullopt;
  const std::string_view s(text);
  long long n = 0;
  // from_chars takes no plus sign or spaces; the end check refuses trailing text and n <= 0
  // refuses zero and negatives, so "12abc" and "0" give nothing and "12" gives 12.
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (error != std::errc() || end != s.data() + s.size() || n <= 0) return std::nullopt;
  return n;
}

}  // namespace

std::optional<std::chrono::microseconds> WatchdogInterval(const char* usec, const char* pid,
                                                          long self) {
  const auto interval = PositiveNumber(usec);
  if (!interval) return std::nullopt;
  // With WATCHDOG_PID set, the interval holds only when that value parses and equals self; an
  // unparsable value is an empty optional, which never equals a number.
  if (pid != nullptr && PositiveNumber(pid) != self) return std::nullopt;
  return std::chrono::microseconds(*interval);
}

#ifdef _WIN32

ServiceNotifySocket::ServiceNotifySocket(std::string address) : address_(std::move(address)) {}
ServiceNotifySocket::~ServiceNotifySocket() = default;

std::optional<std::string> ServiceNotifySocket::Send(std::string_view) {
  // Without an address nothing is meant to be sent, so no failure is reported; with one, every
  // Send fails here with this reason.
  if (address_.empty()) return std::nullopt;
  return "no notification sockets on this system";
}

#else

ServiceNotifySocket::ServiceNotifySocket(std::string address) : address_(std::move(address)) {
  // No socket is made for an empty address; a failed socket() keeps its errno, which each later
  // Send reports.
  if (address_.empty()) return;
  socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) socket_errno_ = errno;
}

ServiceNotifySocket::~ServiceNotifySocket() {
  if (socket_ >= 0) ::close(socket_);
}

std::optional<std::string> ServiceNotifySocket::Send(std::string_view message) {
  if (address_.empty()) return std::nullopt;
  if (socket_ < 0) return std::generic_category().message(socket_errno_);
  sockaddr_un to{};
  to.sun_family = AF_UNIX;
  // The abstract name has no closing zero: its length is all the address there is.
  if (address_.size() >= sizeof to.sun_path || (address_[0] != '/' && address_[0] != '@')) {
    return "not a socket path or abstract name";
  }
  std::memcpy(to.sun_path, address_.data(), address_.size());
  // For '@' the first byte becomes the zero that marks the abstract namespace; a path instead gets
  // one more byte in the length for its closing zero, which to{} already set.
  if (address_[0] == '@') to.sun_path[0] = '\0';
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address_.size() +
                                             (address_[0] == '@' ? 0 : 1));
  const ssize_t sent =
      ::sendto(socket_, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
               reinterpret_cast<sockaddr*>(&to), length);
  if (sent < 0) return std::generic_category().message(errno);
  return std::nullopt;
}

#endif

}  // namespace zavaz3
