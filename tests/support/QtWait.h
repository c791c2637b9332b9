// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <functional>

namespace zavaz3::testing {

// Runs the event loop until done() holds; false when it did not within the time.
inline bool WaitFor(const std::function<bool()>& done, int timeout_ms = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeout_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

// Runs every event that is due: those posted before this call, then what is ready to be read.
// After it, whatever was already under way has been handled, so a test can check that nothing
// more happened without waiting a time that may be too short on a loaded machine.
inline void RunPending() {
  bool reached = false;
  QTimer::singleShot(0, [&reached] { reached = true; });  // queued behind all posted so far
  WaitFor([&reached] { return reached; });
  QCoreApplication::processEvents();
}

}  // namespace zavaz3::testing
