// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace zavaz3 {

enum class AsyncKey : std::uint8_t { Shift, RightButton };

// The asynchronous state of a key or mouse button, asked at the moment of a click.
class KeyState {
 public:
  virtual ~KeyState() = default;
  // True when the key is down now and has been pressed since the previous query of that key.
  // Every query forgets the press it reports, so a key held across two clicks counts once.
  virtual bool FreshlyDown(AsyncKey key) = 0;
};

}  // namespace zavaz3
