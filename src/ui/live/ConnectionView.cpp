// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/live/ConnectionView.h"

namespace zavaz3 {

ConnectionView ConnectionViewOf(ConnectionState state) {
  switch (state) {
    case ConnectionState::Closed:
      return {ConnectionStateWords(state), QColor(192, 192, 192)};
    case ConnectionState::Connected:
      return {ConnectionStateWords(state), QColor(0, 255, 0)};
    case ConnectionState::Error:
      return {ConnectionStateWords(state), QColor(255, 0, 0)};
    case ConnectionState::ResolvingHost:
    case ConnectionState::Connecting:
    case ConnectionState::PeerClosing:
      break;
  }
  return {ConnectionStateWords(state), QColor(255, 255, 0)};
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
