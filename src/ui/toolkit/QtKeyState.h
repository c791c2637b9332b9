// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <array>

#include "ui/KeyState.h"

namespace zavaz3 {

// Follows Shift and the right mouse button through an event filter on the whole application:
// the toolkit has no query of the asynchronous key state on every platform, but it sees every
// press and release that reaches the program's windows.
class QtKeyState : public QObject, public KeyState {
  Q_OBJECT

 public:
  explicit QtKeyState(QObject* parent = nullptr);
  ~QtKeyState() override;

  bool FreshlyDown(AsyncKey key) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Key {
    bool down = false;
    bool pressed_since_asked = false;
  };
  void Press(AsyncKey key);
  void Release(AsyncKey key);

  std::array<Key, 2> keys_{};
};

}  // namespace zavaz3
