// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zavaz3 {

enum class MessageIcon : std::uint8_t { None, Information };

// The only door from the decoding logic to a front end, and it carries display only: what the
// logic learns (records, refused frames, failures with their reasons) it returns as data, and
// nothing it shows is ever read back. Texts are byte strings: what comes from frames is Latin-1,
// paths are the platform's own. No operation reports a failure to its caller.
class DisplayHooks {
 public:
  virtual ~DisplayHooks() = default;

  virtual void MonitorAppend(std::string_view text) = 0;  // the caller includes CR LF
  virtual void MonitorClear() = 0;
  virtual void StatusSet(std::string_view text) = 0;
  virtual void CounterSet(std::string_view text) = 0;
  virtual void NavigatorSetMax(std::int32_t n) = 0;
  virtual void ProgressShow(bool on) = 0;
  virtual void ProgressSetMax(std::int64_t n) = 0;
  virtual void ProgressSetValue(std::int64_t n) = 0;
  virtual void BusyCursor(bool on) = 0;
  virtual void ShowMessage(std::string_view text, MessageIcon icon, std::string_view title) = 0;
  virtual void ValueBoxesClear() = 0;
  virtual void PanelReset() = 0;
  virtual void PanelRefreshAfterLoad() = 0;
  virtual void PanelRefreshLive() = 0;
  virtual void BlockMapSet(std::string_view text) = 0;
  virtual void PictureShow(std::string_view path) = 0;
};

// Does nothing; a base for front ends that care about a few operations only.
class NullDisplayHooks : public DisplayHooks {
 public:
  void MonitorAppend(std::string_view) override {}
  void MonitorClear() override {}
  void StatusSet(std::string_view) override {}
  void CounterSet(std::string_view) override {}
  void NavigatorSetMax(std::int32_t) override {}
  void ProgressShow(bool) override {}
  void ProgressSetMax(std::int64_t) override {}
  void ProgressSetValue(std::int64_t) override {}
  void BusyCursor(bool) override {}
  void ShowMessage(std::string_view, MessageIcon, std::string_view) override {}
  void ValueBoxesClear() override {}
  void PanelReset() override {}
  void PanelRefreshAfterLoad() override {}
  void PanelRefreshLive() override {}
  void BlockMapSet(std::string_view) override {}
  void PictureShow(std::string_view) override {}
};

}  // namespace zavaz3
