// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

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

}  // namespace zavaz3
