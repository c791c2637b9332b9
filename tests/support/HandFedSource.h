// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "platform/KissSource.h"

namespace zavaz3::testing {

// A link whose reads the test hands over itself.
class HandFedSource : public KissSource {
 public:
  bool Connect() override {
    state_ = ConnectionState::Connected;
    emit Connected();
    return true;
  }
  void Close() override { state_ = ConnectionState::Closed; }
  ConnectionState State() const override { return state_; }
  std::string Name() const override { return "hand:1"; }
  FrameOrigin Origin() const override { return FrameOrigin::Tcp; }

 private:
  ConnectionState state_ = ConnectionState::Closed;
};

}  // namespace zavaz3::testing
