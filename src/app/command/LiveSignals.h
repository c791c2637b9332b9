// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace zavaz3 {

// SIGINT and SIGTERM stop a receiver, SIGHUP asks it to reopen its log files (after log
// rotation). A handler only writes the signal's number to a pipe; the event loop reads it
// between two arrivals, so the arrival in hand is always finished.
class LiveSignals {
 public:
  LiveSignals(std::function<void()> on_stop, std::function<void()> on_hangup);
  ~LiveSignals();
  LiveSignals(const LiveSignals&) = delete;
  LiveSignals& operator=(const LiveSignals&) = delete;

  bool Armed() const { return notifier_ != nullptr; }

 private:
  void Read();

  std::function<void()> on_stop_;
  std::function<void()> on_hangup_;
  std::unique_ptr<QSocketNotifier> notifier_;
  bool stopping_ = false;
};

}  // namespace zavaz3
