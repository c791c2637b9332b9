// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command/TerminalHooks.h"

namespace zavaz3 {

void TerminalHooks::MonitorAppend(std::string_view text) {
  // A null monitor drops the text; otherwise each piece goes to the stream as it arrives.
  if (monitor_ != nullptr) monitor_->write(text.data(), static_cast<std::streamsize>(text.size()));
}

void TerminalHooks::StatusSet(std::string_view text) {
  // Status lines reach the error stream only in verbose mode.
  if (!verbose_) return;
  err_ << "zavaz3: " << text << "\n";
}

// Messages are written whether or not verbose is set; the icon and title are dropped.
void TerminalHooks::ShowMessage(std::string_view text, MessageIcon, std::string_view) {
  err_ << "zavaz3: " << text << "\n";
}

}  // namespace zavaz3
