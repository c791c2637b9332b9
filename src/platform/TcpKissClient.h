// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <optional>

namespace zavaz3 {

// The TCP client socket of the live KISS link. It reports its state with the numbering of the
// connection label (0 "Closed" .. 9 "Error") and hands over all waiting bytes at each arrival.
class TcpKissClient : public QObject {
  Q_OBJECT

 public:
  explicit TcpKissClient(QObject* parent = nullptr);

  void SetRemote(const QString& host, int port);
  const QString& RemoteHost() const { return host_; }
  int RemotePort() const { return port_; }

  // Starts connecting to the remote host and port. An empty host or a port outside 1..65535
  // fails at once: the state is then "Error" and false is returned.
  bool Connect();
  // Drops the connection at once; the state becomes "Closed".
  void Close();
  // The state number 0..9, computed now from the socket state and the last error.
  int State() const;

 signals:
  void DataArrived(const QByteArray& bytes);
  void Connected();
  // A connection or connection attempt ended by itself (not by Close); State() then tells why.
  void Ended();

 private:
  void ErrorOccurred(QAbstractSocket::SocketError error);
  void StateChanged();

  QTcpSocket socket_;
  QString host_;
  int port_ = 0;
  // Qt tells errors as events after the state change; what they mean is kept until the next
  // connect or close.
  std::optional<int> error_state_;
  bool closed_ = true;  // by Close, or never connected
};

}  // namespace zavaz3
