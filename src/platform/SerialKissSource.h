// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSerialPort>
#include <QString>
#include <string>

#include "platform/KissSource.h"

namespace zavaz3 {

// A KISS TNC on a serial line (a USB adapter, a pseudo terminal of a software modem): 8 data
// bits, no parity, one stop bit, no flow control. Nothing is ever sent to the TNC.
class SerialKissSource : public KissSource {
  Q_OBJECT

 public:
  explicit SerialKissSource(QObject* parent = nullptr);

  void SetDevice(const QString& path, int baud);

  // Opens the device; Connected is signalled before it returns. A device that cannot be opened
  // (missing, busy, not a terminal) gives false, with the state "Error" and the reason.
  bool Connect() override;
  void Close() override;
  // "Connected" while the device is open, "Error" once it failed, else "Closed".
  ConnectionState State() const override;
  std::string Name() const override;
  std::string EndReason() const override;
  FrameOrigin Origin() const override { return FrameOrigin::Serial; }

 private:
  void ErrorOccurred(QSerialPort::SerialPortError error);
  void Finish(int attempt);

  QSerialPort port_;
  QString path_;
  int baud_ = 0;
  bool failed_ = false;
  QString error_text_;
  // Counts Connect and Close calls, so that an ending queued for an earlier open is dropped.
  int attempt_ = 0;
};

}  // namespace zavaz3
