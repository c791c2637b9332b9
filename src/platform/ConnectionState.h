// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string_view>

namespace zavaz3 {

// The states of a live link that a source produces. A serial TNC is only ever Closed, Connected
// or Error.
enum class ConnectionState : std::uint8_t {
  Closed,
  ResolvingHost,
  Connecting,
  Connected,
  PeerClosing,  // the server ended the connection
  Error,
};

// The words of a state, as the window's connection label and the receiver's messages say them.
constexpr std::string_view ConnectionStateWords(ConnectionState state) {
  switch (state) {
    case ConnectionState::Closed:
      return "Closed";
    case ConnectionState::ResolvingHost:
      return "Resolving host";
    case ConnectionState::Connecting:
      return "Connecting";
    case ConnectionState::Connected:
      return "Connected";
    case ConnectionState::PeerClosing:
      return "Peer is closing the connection";
    case ConnectionState::Error:
      break;
  }
  return "Error";
}

}  // namespace zavaz3
