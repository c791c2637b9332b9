// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zavaz3 {

// SIGINT and SIGTERM stop a receiver, SIGHUP asks it to reopen its log files (after log
// rotation). A handler only writes the signal's number to a pipe; the event loop reads it
// between two arrivals, so the arrival in hand is always finished. Once a stop was asked for,
// SIGINT and SIGTERM stay ignored to the end; otherwise the handlers from before come back.
//
// One watches the signals at a time. Where there are no POSIX signals (Windows) nothing is armed:
// Ctrl+C ends the program as the system does by default.
class LiveSignals {
 public:
  LiveSignals(std::function<void()> on_stop, std::function<void()> on_hangup);
  ~LiveSignals();
  LiveSignals(const LiveSignals&) = delete;
  LiveSignals& operator=(const LiveSignals&) = delete;

  // Why the signals are not watched: the system's reason where the pipe or a handler could not be
  // set up, or that another LiveSignals watches them. Nothing where they are watched.
  const std::optional<std::string>& Failure() const { return failure_; }

 private:
  struct Armed;  // the pipe, its notifier and the handlers from before, while signals are watched

  void Read();

  std::function<void()> on_stop_;
  std::function<void()> on_hangup_;
  std::optional<std::string> failure_;
  std::unique_ptr<Armed> armed_;
  bool stopping_ = false;
};

}  // namespace zavaz3
