// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/DisplayHooks.h"
#include "core/Parameters.h"
#include "core/SessionState.h"
#include "output/Exports.h"
#include "ui/toolkit/TwipsPage.h"

class QCheckBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace zavaz3 {

class HistoryChart;
class KeyState;
class RecordNavigator;

// The counter's text for record `shown` of `count`: "#12 / 345".
std::string RecordCounterText(std::int64_t shown, std::int64_t count);

// The tab "Telemetry": one record at a time in 14 value boxes, the selectors that choose what the
// history chart below shows, and the bar toggle of the chart. Counter and navigator sit in the
// window's status row; the panel reaches them through the hooks and the navigator.
class ParameterPanel : public TwipsPage {
  Q_OBJECT

 public:
  ParameterPanel(SessionState& state, DisplayHooks& hooks, RecordNavigator& navigator,
                 KeyState& keys, char decimal_separator, QWidget* parent = nullptr);

  void PanelReset();
  void ValueBoxesClear();
  void PanelRefreshAfterLoad();
  void PanelRefreshLive();

  void RecordShow(int n);
  void NavigatorChanged();
  // The record the navigator stands on, when there are records.
  void NavigatorRecordShow();
  void SelectorClicked(int k);
  void BarToggleClicked();

  // Called with each record the boxes show, after they show it.
  void RecordShownFollow(std::function<void(const TelemetryRecord&, int n)> follow) {
    record_shown_ = std::move(follow);
  }

  // The record shown last, whose source label stays in view when the value boxes are cleared;
  // none before the first. The boxes that show another text than its value say so.
  const std::optional<TelemetryRecord>& Shown() const { return shown_; }
  const ValueBoxOverrides& Overrides() const { return overrides_; }

  QRadioButton* Selector(int k) const { return selectors_[k]; }
  QLineEdit* ValueBox(int k) const { return value_boxes_[k]; }
  QLabel* UnitLabel(int k) const { return unit_labels_[k]; }
  QLabel* SourceLabel() const { return source_label_; }
  QLabel* TimestampLabel() const { return timestamp_label_; }
  QGroupBox* ChartFrame() const { return chart_frame_; }
  HistoryChart* Chart() const { return chart_; }
  QCheckBox* BarToggle() const { return bar_toggle_; }
  QCheckBox* TimeToggle() const { return time_toggle_; }

 protected:
  // A right-click on a selector is a click with the right button freshly pressed.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildGrid();
  void BuildChartFrame();
  void SelectorActivated(int k);
  bool SelectorKeyPressed(int k, const QKeyEvent& key);
  std::string CounterText();
  bool DrawChart(int k);

  SessionState& state_;
  DisplayHooks& hooks_;
  RecordNavigator& navigator_;
  KeyState& keys_;
  char decimal_separator_;
  bool group_key_ = false;  // Shift+Space asks for the group chart, as a Shift-click does
  // The first selector counts as chosen until another one is, without showing it while the
  // panel is empty: the first load charts from it as from a chosen one.
  bool first_chosen_unshown_ = true;
  std::optional<TelemetryRecord> shown_;
  ValueBoxOverrides overrides_;
  std::function<void(const TelemetryRecord&, int n)> record_shown_;

  std::array<QRadioButton*, kParameterCount> selectors_{};  // Option1
  std::array<QLineEdit*, kParameterCount> value_boxes_{};   // Text1
  std::array<QLabel*, kParameterCount> unit_labels_{};      // Label1
  QLabel* source_label_ = nullptr;                          // Label7
  QLabel* timestamp_label_ = nullptr;                       // Label4
  QGroupBox* chart_frame_ = nullptr;                        // Frame1
  HistoryChart* chart_ = nullptr;                           // MSChart1
  QCheckBox* bar_toggle_ = nullptr;                         // Check1
  QCheckBox* time_toggle_ = nullptr;                        // Check2
};

}  // namespace zavaz3
