// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace zavaz3::testing {

// A datagram socket of the test's own in the place of the service manager's: bound to a path,
// or to a name in the abstract namespace when the address starts with '@'.
class NotifyListener {
 public:
  using Clock = std::chrono::steady_clock;
  struct Message {
    std::string text;
    Clock::time_point when;  // when the test took it in
  };

  explicit NotifyListener(std::string address) : address_(std::move(address)) {
    socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    std::memcpy(at.sun_path, address_.data(), address_.size());
    if (address_[0] == '@') at.sun_path[0] = '\0';
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address_.size() +
                                               (address_[0] == '@' ? 0 : 1));
    bound_ = ::bind(socket_, reinterpret_cast<sockaddr*>(&at), length) == 0;
  }
  ~NotifyListener() {
    ::close(socket_);
    if (address_[0] == '/') ::unlink(address_.c_str());
  }
  NotifyListener(const NotifyListener&) = delete;
  NotifyListener& operator=(const NotifyListener&) = delete;

  bool Bound() const { return bound_; }
  const std::string& Address() const { return address_; }

  // Takes in what has come since the last call, without waiting.
  const std::vector<Message>& Received() {
    char buffer[4096];
    ssize_t got;
    while ((got = ::recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT)) >= 0) {
      messages_.push_back({std::string(buffer, static_cast<std::size_t>(got)), Clock::now()});
    }
    return messages_;
  }

 private:
  std::string address_;
  int socket_ = -1;
  bool bound_ = false;
  std::vector<Message> messages_;
};

}  // namespace zavaz3::testing
