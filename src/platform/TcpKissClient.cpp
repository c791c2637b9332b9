// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TcpKissClient.h"

#if __has_include(<netinet/tcp.h>)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace zavaz3 {

namespace {

// 1 MiB (1 << 20): once this many received bytes are waiting unread, QTcpSocket stops taking more
// from the kernel until they are read.
constexpr qint64 kReadBufferSize = 1 << 20;

// Maps Qt's socket state onto the link's own states. The bound and listening states fall through
// to Closed.
ConnectionState StateOf(QAbstractSocket::SocketState state) {
  switch (state) {
    case QAbstractSocket::UnconnectedState:
      return ConnectionState::Closed;
    case QAbstractSocket::HostLookupState:
      return ConnectionState::ResolvingHost;
    case QAbstractSocket::ConnectingState:
      return ConnectionState::Connecting;
    case QAbstractSocket::ConnectedState:
      return ConnectionState::Connected;
    case QAbstractSocket::ClosingState:
      return ConnectionState::PeerClosing;
    case QAbstractSocket::BoundState:  // bound or listening: a server's socket, never this one
    case QAbstractSocket::ListeningState:
      break;
  }
  return ConnectionState::Closed;
}

}  // namespace

TcpKissClient::TcpKissClient(QObject* parent) : KissSource(parent) {
  // A server that sends faster than frames are decoded waits in its socket, not in our memory.
  socket_.setReadBufferSize(kReadBufferSize);
  // readAll empties the socket's buffer at each readyRead. A chunk is whatever TCP delivered, so
  // it may hold part of a frame or several frames.
  connect(&socket_, &QTcpSocket::readyRead, this, [this] { emit DataArrived(socket_.readAll()); });
  connect(&socket_, &QTcpSocket::errorOccurred, this, &TcpKissClient::ErrorOccurred);
  // Keep-alive is set here because the socket's descriptor is only usable once it is connected.
  connect(&socket_, &QTcpSocket::connected, this, [this] {
    KeepAliveSet();
    emit Connected();
  });
  // Queued: the error event that explains an ending comes after the state change.
  connect(&socket_, &QTcpSocket::stateChanged, this, &TcpKissClient::StateChanged,
          Qt::QueuedConnection);
}

void TcpKissClient::SetRemote(const QString& host, int port) {
  host_ = host;
  port_ = port;
}

bool TcpKissClient::Connect() {
  // Drops any earlier connection at once and forgets its error, so a new attempt starts from a
  // clean state.
  socket_.abort();
  error_state_.reset();
  error_text_.clear();
  if (host_.isEmpty() || port_ < 1 || port_ > 65535) {
    error_state_ = ConnectionState::Error;
    error_text_ = "no host and port 1..65535 to connect to";
    return false;
  }
  // Arms StateChanged to report exactly one Ended for this attempt.
  closed_ = false;
  // The cast is exact, because the range check above keeps port_ within 1..65535.
  socket_.connectToHost(host_, static_cast<quint16>(port_));
  return true;
}

void TcpKissClient::Close() {
  // Set before abort, so that the queued state change abort causes emits no Ended.
  closed_ = true;
  socket_.abort();
  error_state_.reset();
  error_text_.clear();
}

ConnectionState TcpKissClient::State() const {
  // A kept error wins over the socket's own state. For example, after the server closed, the
  // socket is Unconnected (Closed), but PeerClosing is reported.
  return error_state_.value_or(StateOf(socket_.state()));
}

std::string TcpKissClient::Name() const {
  // A colon can only be an IPv6 literal, which is bracketed: host "::1", port 8001 gives
  // "[::1]:8001".
  const bool v6 = host_.contains(':');
  return (v6 ? "[" + host_ + "]" : host_).toStdString() + ":" + std::to_string(port_);
}

std::string TcpKissClient::EndReason() const {
  return error_text_.toStdString();
}

void TcpKissClient::ErrorOccurred(QAbstractSocket::SocketError error) {
  // An orderly close by the server is kept as PeerClosing. Every other socket error is kept as
  // Error.
  error_state_ = error == QAbstractSocket::RemoteHostClosedError ? ConnectionState::PeerClosing
                                                                 : ConnectionState::Error;
  error_text_ = socket_.errorString();
}

void TcpKissClient::KeepAliveSet() {
  socket_.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
#if defined(TCP_KEEPIDLE) && defined(TCP_KEEPINTVL) && defined(TCP_KEEPCNT)
  // Idle, interval and count are set per socket only where the system headers define these
  // options; elsewhere the system defaults apply. With the values here, 60 + 6 × 10 = 120 s.
  const int fd = static_cast<int>(socket_.socketDescriptor());
  const int idle = kKeepAliveIdleSeconds;
  const int interval = kKeepAliveIntervalSeconds;
  const int count = kKeepAliveCount;
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
#endif
}

void TcpKissClient::StateChanged() {
  // Reads the state now, not the one signalled. Because the call is queued, a socket that has
  // already started a new connection is no longer Unconnected and reports nothing.
  if (!closed_ && socket_.state() == QAbstractSocket::UnconnectedState) {
    closed_ = true;  // one report per ending
    emit Ended();
  }
}

}  // namespace zavaz3
