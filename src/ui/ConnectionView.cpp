// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ConnectionView.h"

namespace zavaz3 {

ConnectionView ConnectionViewOf(ConnectionState state) {
  const QColor grey(192, 192, 192);
  const QColor yellow(255, 255, 0);
  switch (state) {
    case ConnectionState::Closed:
      return {"Closed", grey};
    case ConnectionState::ResolvingHost:
      return {"Resolving host", yellow};
    case ConnectionState::Connecting:
      return {"Connecting", yellow};
    case ConnectionState::Connected:
      return {"Connected", QColor(0, 255, 0)};
    case ConnectionState::PeerClosing:
      return {"Peer is closing the connection", yellow};
    case ConnectionState::Error:
      return {"Error", QColor(255, 0, 0)};
  }
  return {"Error", QColor(255, 0, 0)};  // no other value is ever made
}

std::string ConnectionTip(ConnectionState state, std::string_view server, std::string_view reason) {
  if (state == ConnectionState::Closed) return {};
  if (state != ConnectionState::Error && state != ConnectionState::PeerClosing) {
    return std::string(server);
  }
  // A server that closes gracefully leaves no error behind: the state's words say it.
  std::string tip(reason.empty() ? ConnectionViewOf(state).text : reason);
  if (server.empty()) return tip;  // nothing to connect to: the reason says so
  tip.append(" — ").append(server);
  tip.append("; switch the TCP client off and on to connect again");
  return tip;
}

}  // namespace zavaz3
