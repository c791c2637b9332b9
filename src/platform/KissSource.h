// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <string>

#include "core/FrameOrigin.h"
#include "platform/ConnectionState.h"

namespace zavaz3 {

// A live KISS link: a KISS server over TCP or a TNC on a serial line. It hands over all waiting
// bytes at each arrival and tells when a connection is made and when it ends by itself.
class KissSource : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Starts connecting (or opening the device). False when that failed at once; State() and
  // EndReason() then tell why.
  virtual bool Connect() = 0;
  // Drops the connection at once; the state becomes Closed and Ended is not signalled.
  virtual void Close() = 0;
  virtual ConnectionState State() const = 0;
  // What it connects to, as messages name it: "localhost:8001", "/dev/ttyUSB0".
  virtual std::string Name() const = 0;
  // Why the last connection or attempt ended, in words; empty when the state says it all.
  virtual std::string EndReason() const { return {}; }
  // The origin of the frames it delivers.
  virtual FrameOrigin Origin() const = 0;

 signals:
  void DataArrived(const QByteArray& bytes);
  void Connected();
  // A connection or connection attempt ended by itself (not by Close); State() tells why.
  void Ended();
};

}  // namespace zavaz3
