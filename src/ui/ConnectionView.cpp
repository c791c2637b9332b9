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

}  // namespace zavaz3
