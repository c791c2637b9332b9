// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command/LiveSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace zavaz3 {

namespace {

int g_signal_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_old_actions[std::size(kSignals)];

void Signalled(int number) {
  const auto byte = static_cast<char>(number);
  [[maybe_unused]] const auto written = ::write(g_signal_pipe[1], &byte, 1);
}

}  // namespace

LiveSignals::LiveSignals(std::function<void()> on_stop, std::function<void()> on_hangup)
    : on_stop_(std::move(on_stop)), on_hangup_(std::move(on_hangup)) {
  if (::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = Signalled;
  sigemptyset(&action.sa_mask);
  for (std::size_t k = 0; k < std::size(kSignals); ++k) {
    ::sigaction(kSignals[k], &action, &g_old_actions[k]);
  }
  notifier_ = std::make_unique<QSocketNotifier>(g_signal_pipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Read(); });
}

// Once a stop was asked for, SIGINT and SIGTERM stay ignored to the end: a stop often comes
// twice (timeout and a process-group kill send it to the program and to its group), and the
// second must not turn the clean end into a death by signal.
LiveSignals::~LiveSignals() {
  if (!notifier_) return;
  notifier_.reset();
  for (std::size_t k = 0; k < std::size(kSignals); ++k) {
    if (stopping_ && kSignals[k] != SIGHUP) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      ::sigaction(kSignals[k], &ignore, nullptr);
    } else {
      ::sigaction(kSignals[k], &g_old_actions[k], nullptr);
    }
  }
  ::close(g_signal_pipe[0]);
  ::close(g_signal_pipe[1]);
  g_signal_pipe[0] = g_signal_pipe[1] = -1;
}

void LiveSignals::Read() {
  char numbers[16];
  ssize_t n;
  while ((n = ::read(g_signal_pipe[0], numbers, sizeof numbers)) > 0) {
    for (ssize_t k = 0; k < n; ++k) {
      if (numbers[k] == SIGHUP) {
        on_hangup_();
      } else {
        stopping_ = true;
        on_stop_();
      }
    }
  }
}

}  // namespace zavaz3
