// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/DisplayHooks.h"

namespace zavaz3::testing {

// Logs every hook call as one line ("MonitorAppend 12:00 | AB\r\n") and keeps the monitor text.
// Work arriving in the middle of a load is tested between two steps of the load.
class RecordingHooks : public DisplayHooks {
 public:
  // One line per hook call, in the order the calls came: the hook's name, then one space and its
  // argument; an empty argument leaves only the name, so MonitorAppend("") logs "MonitorAppend".
  std::vector<std::string> calls;
  std::string monitor;
  std::string status;
  std::string counter;
  std::string block_map;
  // Stays at 32767 until NavigatorSetMax is called.
  int navigator_max = 32767;

  // Calls whose line starts with the prefix.
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& c : calls) {
      // A prefix match, with order kept: "Progress" finds ProgressShow, ProgressSetMax and
      // ProgressSetValue lines alike.
      if (c.rfind(prefix, 0) == 0) found.push_back(c);
    }
    return found;
  }

  void MonitorAppend(std::string_view text) override {
    // The monitor text grows with each append until MonitorClear empties it, while the log keeps
    // each piece apart.
    monitor += text;
    Log("MonitorAppend", text);
  }
  void MonitorClear() override {
    monitor.clear();
    Log("MonitorClear");
  }
  void StatusSet(std::string_view text) override {
    status = text;
    Log("StatusSet", text);
  }
  void CounterSet(std::string_view text) override {
    counter = text;
    Log("CounterSet", text);
  }
  void NavigatorSetMax(std::int32_t n) override {
    navigator_max = n;
    Log("NavigatorSetMax", std::to_string(n));
  }
  void ProgressShow(bool on) override { Log("ProgressShow", on ? "true" : "false"); }
  void ProgressSetMax(std::int64_t n) override { Log("ProgressSetMax", std::to_string(n)); }
  void ProgressSetValue(std::int64_t n) override { Log("ProgressSetValue", std::to_string(n)); }
  void BusyCursor(bool on) override { Log("BusyCursor", on ? "true" : "false"); }
  void ShowMessage(std::string_view text, MessageIcon icon, std::string_view title) override {
    // Only the Information icon gives "[i]" and any other icon gives "[ ]": text "Saved",
    // Information and title "Save" log "ShowMessage Saved [i] Save".
    Log("ShowMessage", std::string(text) + (icon == MessageIcon::Information ? " [i] " : " [ ] ") +
                           std::string(title));
  }
  void ValueBoxesClear() override { Log("ValueBoxesClear"); }
  void PanelReset() override { Log("PanelReset"); }
  void PanelRefreshAfterLoad() override { Log("PanelRefreshAfterLoad"); }
  void PanelRefreshLive() override { Log("PanelRefreshLive"); }
  void BlockMapSet(std::string_view text) override {
    block_map = text;
    Log("BlockMapSet", text);
  }
  void PictureShow(std::string_view path) override { Log("PictureShow", path); }

 private:
  // Builds the line that Calls() later matches by prefix; every override ends here after updating
  // its own field.
  void Log(std::string_view name, std::string_view arg = {}) {
    std::string line(name);
    if (!arg.empty()) line.append(" ").append(arg);
    calls.push_back(std::move(line));
  }
};

}  // namespace zavaz3::testing
