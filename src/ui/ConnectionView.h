// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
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

}  // namespace zavaz3
