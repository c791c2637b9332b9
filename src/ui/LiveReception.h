// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <memory>

#include "core/Clock.h"
#include "platform/TcpKissClient.h"
#include "sources/LiveClient.h"

namespace zavaz3 {

class MainWindow;

// The window's live KISS client: the TCP client toggle (Check5), the connection lamp (Shape10),
// label (Label2) and poll timer (Timer1) of the main window, wired to the socket and to the live
// frame steps. A connection that ends by itself is only shown; the user switches the toggle off
// and on to connect again.
class LiveReception : public QObject {
  Q_OBJECT

 public:
  // Daily capture files go to capture_folder.
  LiveReception(MainWindow& window, std::filesystem::path capture_folder);

  // Tests pass a fixed clock and their own folder.
  void SetClock(ClockSource& clock) { live_.clock = &clock; }
  void SetCaptureFolder(std::filesystem::path folder) { live_.capture_folder = std::move(folder); }
  const std::filesystem::path& CaptureFolder() const { return live_.capture_folder; }
  TcpKissClient& Client() { return client_; }

  void TcpClientToggled(bool on);
  void ConnectionPollTick();

 private:
  // Sets the lamp from the socket state and returns the state's text.
  QString ConnectionStateShow();
  void DataArrived(const QByteArray& bytes);

  MainWindow& window_;
  TcpKissClient client_;
  SystemClockSource system_clock_;
  LiveContext live_;
};

}  // namespace zavaz3
