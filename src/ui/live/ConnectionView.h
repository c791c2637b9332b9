// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <string>
#include <string_view>

#include "platform/ConnectionState.h"

namespace zavaz3 {

// How the window shows the state of its live link: the connection label's text and the lamp's
// colour.
struct ConnectionView {
  std::string_view text;  // Latin-1
  QColor lamp;
};

ConnectionView ConnectionViewOf(ConnectionState state);

// The connection label's tool tip, in UTF-8: the server (empty when none is named), and once a
// connection or attempt has ended, why ("Connection refused — localhost:8001") and how to connect
// again, as the window does not by itself.
std::string ConnectionTip(ConnectionState state, std::string_view server, std::string_view reason);

}  // namespace zavaz3
