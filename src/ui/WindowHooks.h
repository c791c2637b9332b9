// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <optional>
#include <string>

#include "core/DisplayHooks.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QWidget;

namespace zavaz3 {

class MonitorView;
class ParameterPanel;
class RecordNavigator;

// Milliseconds since it was made, the clock being read only every `stride` calls: a load asks
// several times per frame, and on a virtual machine one reading of the clock can cost more than
// decoding the frame. The stride doubles while readings come less than a millisecond apart and
// halves once they are further apart, so a reading is never much older than a millisecond while
// calls come fast, and every call reads the clock while they come slowly.
class FrugalClock {
 public:
  FrugalClock() { timer_.start(); }
  qint64 NowMs();

 private:
  static constexpr int kLongestStride = 1024;
  QElapsedTimer timer_;
  qint64 last_ = 0;
  int calls_ = 0;
  int stride_ = 1;
};

struct HookWidgets {
  QWidget* window = nullptr;             // parent of message boxes, target of the busy pointer
  MonitorView* monitor = nullptr;        // Text5
  QLineEdit* status = nullptr;           // Text4
  QLineEdit* counter = nullptr;          // Text2
  RecordNavigator* navigator = nullptr;  // HScroll1
  QProgressBar* progress = nullptr;      // ProgressBar1
  QPlainTextEdit* block_map = nullptr;   // Text3
  QLabel* picture = nullptr;             // Image1
  ParameterPanel* panel = nullptr;
};

// The display hooks on the window's widgets.
//
// A file load calls several hooks for every frame. Handing each call to its widget costs far more
// than the decoding (a monitor insert per frame, with the Info tab in front, made a 32,767-frame
// load take half a minute; a navigator maximum per frame repaints the scroll bar). So the counter
// text, the navigator maximum and the progress bar are gathered and handed to their widgets at
// most every kGatherMs, when a command ends (Flush) and before anything reads them; the texts stay
// exactly what was handed in. The monitor keeps its lines at once and shows them then. The window
// runs a load's steps for about as long before it lets events run again.
class WindowHooks : public DisplayHooks {
 public:
  static constexpr int kGatherMs = 16;

  explicit WindowHooks(const HookWidgets& widgets);
  ~WindowHooks() override;

  // The panel is made after the hooks, as it reports through them.
  void AttachPanel(ParameterPanel* panel) { w_.panel = panel; }

  // Hands everything gathered to the widgets.
  void Flush();

  // The monitor's text with each line ended by CR LF, as it was appended.
  std::string MonitorText();
  std::string CounterText();

  void MonitorAppend(std::string_view text) override;
  void MonitorClear() override;
  void StatusSet(std::string_view text) override;
  void CounterSet(std::string_view text) override;
  void NavigatorSetMax(std::int32_t n) override;
  void ProgressShow(bool on) override;
  void ProgressSetMax(std::int64_t n) override;
  void ProgressSetValue(std::int64_t n) override;
  void BusyCursor(bool on) override;
  void ShowMessage(std::string_view text, MessageIcon icon, std::string_view title) override;
  void ValueBoxesClear() override;
  void PanelReset() override;
  void PanelRefreshAfterLoad() override;
  void PanelRefreshLive() override;
  void BlockMapSet(std::string_view text) override;
  void PictureShow(std::string_view path) override;

 private:
  void Gathered();
  void FlushProgress();

  HookWidgets w_;
  std::optional<std::string> counter_pending_;
  // The bar takes an int; a file's byte offsets pass 2^31. Maximum and value are kept as handed
  // in and shifted right alike, as far as the maximum needs to fit.
  std::optional<std::int64_t> progress_max_;    // none: the bar keeps its own
  std::optional<std::int64_t> progress_value_;  // none: the bar keeps its own
  bool progress_pending_ = false;
  bool busy_ = false;
  FrugalClock clock_;
  qint64 flushed_at_ = 0;
  QTimer flush_timer_;      // flushes what a burst left behind once events run again
  bool flush_due_ = false;  // the timer runs: asked of the timer, this costs a call a hook
};

}  // namespace zavaz3
