// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include "core/SessionState.h"
#include "limits/AlarmHistory.h"
#include "ui/alarms/AlarmList.h"
#include "ui/alarms/AlarmMarks.h"

class QTabWidget;

namespace zavaz3 {

class ParameterPanel;
class RecordNavigator;

// The window's alarms, once it has limits: the history of the records it holds, the marks of the
// panel and the chart, the tab "Alarms", and Ctrl+Left / Ctrl+Right on the record navigator,
// which go to the previous or next record with any parameter in alarm.
class WindowAlarms : public QObject {
  Q_OBJECT

 public:
  WindowAlarms(LimitsTable limits, SessionState& state, ParameterPanel& panel,
               RecordNavigator& navigator, QTabWidget& tabs, char decimal_separator);
  ~WindowAlarms() override;

  // Evaluates the records that came since it was last called (after each command and load step;
  // the panel asks too before it marks a record).
  void CatchUp();

  const AlarmHistory& History() const { return history_; }
  AlarmsPage& Page() const { return *page_; }
  const AlarmMarks& Marks() const { return marks_; }

  // Shows record n in the panel, as a double click on its alarm does.
  void RecordShow(int n);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Jump(int direction);

  SessionState& state_;
  ParameterPanel& panel_;
  RecordNavigator& navigator_;
  QTabWidget& tabs_;
  AlarmHistory history_;
  AlarmMarks marks_;
  AlarmsPage* page_;  // owned by the tabs
};

}  // namespace zavaz3
