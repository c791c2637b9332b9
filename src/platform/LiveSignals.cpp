// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/LiveSignals.h"

#if __has_include(<unistd.h>)

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <system_error>

namespace zavaz3 {

namespace {

constexpr std::array kSignals{SIGINT, SIGTERM, SIGHUP};

// The write end of the pipe of the LiveSignals that lives, -1 while none does. A signal handler
// is given nothing but the signal's number, so what it writes to cannot belong to an object; it
// is this one descriptor, set before the handlers are installed and cleared after they are gone.
// Taking it is also how an owner makes sure it is the only one.
std::atomic<int> g_signal_pipe_in{-1};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may read it");

void Signalled(int number) {
  const int saved_errno = errno;  // the code interrupted may be about to read it
  const auto byte = static_cast<char>(number);
  [[maybe_unused]] const auto written = ::write(g_signal_pipe_in.load(), &byte, 1);
  errno = saved_errno;
}

std::string ErrnoText() {
  return std::generic_category().message(errno);
}

void Close(std::array<int, 2>& pipe) {
  for (int& fd : pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

// Never blocking: a handler must not wait on a full pipe, nor the event loop on an empty one.
bool PipeOpen(std::array<int, 2>& pipe) {
  if (::pipe(pipe.data()) != 0) return false;
  for (const int fd : pipe) {
    if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(fd, F_SETFL, O_NONBLOCK) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

struct LiveSignals::Armed {
  std::array<int, 2> pipe{-1, -1};
  std::array<struct sigaction, kSignals.size()> old_actions{};
  std::unique_ptr<QSocketNotifier> notifier;

  // The handlers from before back for the first `count` signals.
  void Restore(std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) ::sigaction(kSignals[k], &old_actions[k], nullptr);
  }
};

LiveSignals::LiveSignals(std::function<void()> on_stop, std::function<void()> on_hangup)
    : on_stop_(std::move(on_stop)), on_hangup_(std::move(on_hangup)) {
  auto armed = std::make_unique<Armed>();
  if (!PipeOpen(armed->pipe)) {
    failure_ = ErrnoText();
    Close(armed->pipe);
    return;
  }
  int none = -1;
  if (!g_signal_pipe_in.compare_exchange_strong(none, armed->pipe[1])) {
    failure_ = "another receiver watches them already";
    Close(armed->pipe);
    return;
  }
  struct sigaction action {};
  action.sa_handler = Signalled;
  sigemptyset(&action.sa_mask);
  for (std::size_t k = 0; k < kSignals.size(); ++k) {
    if (::sigaction(kSignals[k], &action, &armed->old_actions[k]) != 0) {
      failure_ = ErrnoText();
      armed->Restore(k);
      g_signal_pipe_in = -1;
      Close(armed->pipe);
      return;
    }
  }
  armed->notifier = std::make_unique<QSocketNotifier>(armed->pipe[0], QSocketNotifier::Read);
  QObject::connect(armed->notifier.get(), &QSocketNotifier::activated, [this] { Read(); });
  armed_ = std::move(armed);
}

// A stop often comes twice (timeout and a process-group kill send it to the program and to its
// group), and the second must not turn the clean end into a death by signal.
LiveSignals::~LiveSignals() {
  if (!armed_) return;
  armed_->notifier.reset();
  if (stopping_) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (std::size_t k = 0; k < kSignals.size(); ++k) {
      ::sigaction(kSignals[k], kSignals[k] == SIGHUP ? &armed_->old_actions[k] : &ignore, nullptr);
    }
  } else {
    armed_->Restore(kSignals.size());
  }
  g_signal_pipe_in = -1;
  Close(armed_->pipe);
}

void LiveSignals::Read() {
  char numbers[16];
  ssize_t n;
  while ((n = ::read(armed_->pipe[0], numbers, sizeof numbers)) > 0) {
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

#else

namespace zavaz3 {

// Nothing is armed: Ctrl+C ends the program as the system does by default, and the CSV mends a
// torn last row at the next start. A console control handler (SetConsoleCtrlHandler) runs on a
// thread of its own; it would have to hand the stop to the event loop, and for a closed console
// hold the program until the run ended. That is not written without a Windows build to test it.
struct LiveSignals::Armed {};

LiveSignals::LiveSignals(std::function<void()> on_stop, std::function<void()> on_hangup)
    : on_stop_(std::move(on_stop)), on_hangup_(std::move(on_hangup)) {}

LiveSignals::~LiveSignals() = default;

void LiveSignals::Read() {}

}  // namespace zavaz3

#endif
