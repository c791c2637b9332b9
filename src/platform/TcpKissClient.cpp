// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TcpKissClient.h"

namespace zavaz3 {

namespace {

constexpr int kStateClosed = 0;
constexpr int kStatePeerClosing = 8;
constexpr int kStateError = 9;
constexpr qint64 kReadBufferSize = 1 << 20;

int StateNumber(QAbstractSocket::SocketState state) {
  switch (state) {
    case QAbstractSocket::UnconnectedState:
      return kStateClosed;
    case QAbstractSocket::HostLookupState:
      return 4;
    case QAbstractSocket::ConnectingState:
      return 6;
    case QAbstractSocket::ConnectedState:
      return 7;
    case QAbstractSocket::BoundState:
      return 1;
    case QAbstractSocket::ListeningState:
      return 2;
    case QAbstractSocket::ClosingState:
      return kStatePeerClosing;
  }
  return kStateClosed;
}

}  // namespace

TcpKissClient::TcpKissClient(QObject* parent) : QObject(parent) {
  // A server that sends faster than frames are decoded waits in its socket, not in our memory.
  socket_.setReadBufferSize(kReadBufferSize);
  connect(&socket_, &QTcpSocket::readyRead, this, [this] { emit DataArrived(socket_.readAll()); });
  connect(&socket_, &QTcpSocket::errorOccurred, this, &TcpKissClient::ErrorOccurred);
  connect(&socket_, &QTcpSocket::connected, this, &TcpKissClient::Connected);
  // Queued: the error event that explains an ending comes after the state change.
  connect(&socket_, &QTcpSocket::stateChanged, this, &TcpKissClient::StateChanged,
          Qt::QueuedConnection);
}

void TcpKissClient::SetRemote(const QString& host, int port) {
  host_ = host;
  port_ = port;
}

bool TcpKissClient::Connect() {
  socket_.abort();
  error_state_.reset();
  if (host_.isEmpty() || port_ < 1 || port_ > 65535) {
    error_state_ = kStateError;
    return false;
  }
  closed_ = false;
  socket_.connectToHost(host_, static_cast<quint16>(port_));
  return true;
}

void TcpKissClient::Close() {
  closed_ = true;
  socket_.abort();
  error_state_.reset();
}

int TcpKissClient::State() const {
  return error_state_.value_or(StateNumber(socket_.state()));
}

void TcpKissClient::ErrorOccurred(QAbstractSocket::SocketError error) {
  error_state_ = error == QAbstractSocket::RemoteHostClosedError ? kStatePeerClosing : kStateError;
}

void TcpKissClient::StateChanged() {
  if (!closed_ && socket_.state() == QAbstractSocket::UnconnectedState) {
    closed_ = true;  // one report per ending
    emit Ended();
  }
}

}  // namespace zavaz3
