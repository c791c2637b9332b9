// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpSocket>
#include <optional>
#include <string>

#include "platform/KissSource.h"

namespace zavaz3 {

// The TCP client socket of the live KISS link. Keep-alive probes notice a server host that
// vanished without closing the connection (power lost, cable cut) within about two minutes.
class TcpKissClient : public KissSource {
  Q_OBJECT

 public:
  // Keep-alive: the first probe after this much silence, then one every interval; the
  // connection ends after `count` unanswered probes.
  static constexpr int kKeepAliveIdleSeconds = 60;
  static constexpr int kKeepAliveIntervalSeconds = 10;
  static constexpr int kKeepAliveCount = 6;

  explicit TcpKissClient(QObject* parent = nullptr);

  void SetRemote(const QString& host, int port);
  const QString& RemoteHost() const { return host_; }
  int RemotePort() const { return port_; }

  // Starts connecting to the remote host and port. An empty host or a port outside 1..65535
  // fails at once: the state is then "Error" and false is returned.
  bool Connect() override;
  void Close() override;
  // Computed now from the socket state and the last error.
  ConnectionState State() const override;
  std::string Name() const override;
  std::string EndReason() const override;
  FrameOrigin Origin() const override { return FrameOrigin::Tcp; }

 private:
  void ErrorOccurred(QAbstractSocket::SocketError error);
  void StateChanged();
  void KeepAliveSet();

  QTcpSocket socket_;
  QString host_;
  int port_ = 0;
  // Qt tells errors as events after the state change; what they mean is kept until the next
  // connect or close.
  std::optional<ConnectionState> error_state_;
  QString error_text_;
  bool closed_ = true;  // by Close, or never connected
};

}  // namespace zavaz3
