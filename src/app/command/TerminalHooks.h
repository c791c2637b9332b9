// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>
#include <string_view>

#include "core/DisplayHooks.h"

namespace zavaz3 {

// The display of the command: the frame monitor goes to a stream as it comes (never gathered
// in memory), status lines go to the error stream when asked for. Message boxes are always told
// there. The block map shows nowhere: its file is written from the image blocks.
class TerminalHooks : public NullDisplayHooks {
 public:
  TerminalHooks(std::ostream* monitor, std::ostream& err, bool verbose)
      : monitor_(monitor), err_(err), verbose_(verbose) {}

  void MonitorAppend(std::string_view text) override;
  void StatusSet(std::string_view text) override;
  void ShowMessage(std::string_view text, MessageIcon icon, std::string_view title) override;

 private:
  std::ostream* monitor_;  // null: the monitor text is not wanted
  std::ostream& err_;
  bool verbose_;
};

}  // namespace zavaz3
