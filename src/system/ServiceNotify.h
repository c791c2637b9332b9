// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zavaz3 {

// The socket on which a service manager (systemd, Type=notify) hears how a service is: a datagram
// socket named by NOTIFY_SOCKET, a path or, starting with '@', a name in the abstract namespace.
// Each message is one datagram of "KEY=value" lines ("READY=1", "STATUS=...").
class ServiceNotifySocket {
 public:
  // An empty address: no service manager listens, and nothing is ever sent.
  explicit ServiceNotifySocket(std::string address);
  ~ServiceNotifySocket();
  ServiceNotifySocket(const ServiceNotifySocket&) = delete;
  ServiceNotifySocket& operator=(const ServiceNotifySocket&) = delete;

  bool Listened() const { return !address_.empty(); }
  const std::string& Address() const { return address_; }
  // Sends the message without ever waiting (the receiver's loop must not stall on a busy
  // manager); the reason when it could not be sent.
  std::optional<std::string> Send(std::string_view message);

 private:
  std::string address_;
  int socket_ = -1;
  int socket_errno_ = 0;  // why there is no socket
};

// The watchdog interval that the service manager asks for: WATCHDOG_USEC microseconds, meant for
// the process WATCHDOG_PID (any process when that is not given). None when either is missing or
// not a positive number, or when it is meant for another process. Null stands for an unset
// variable.
std::optional<std::chrono::microseconds> WatchdogInterval(const char* usec, const char* pid,
                                                          long self);

}  // namespace zavaz3
