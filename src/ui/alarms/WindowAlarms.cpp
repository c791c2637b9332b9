// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/alarms/WindowAlarms.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTabWidget>

#include "ui/ParameterPanel.h"
#include "ui/RecordNavigator.h"
#include "ui/chart/HistoryChart.h"

namespace zavaz3 {

// page_ is built from history_. history_ is declared before page_, so it is already constructed
// when page_ is.
WindowAlarms::WindowAlarms(LimitsTable limits, SessionState& state, ParameterPanel& panel,
                           RecordNavigator& navigator, QTabWidget& tabs, char decimal_separator)
    : state_(state),
      panel_(panel),
      navigator_(navigator),
      tabs_(tabs),
      history_(std::move(limits)),
      marks_(panel, decimal_separator),
      page_(new AlarmsPage(history_, decimal_separator, [this](int n) { RecordShow(n); })) {
  page_->setObjectName("AlarmsPage");
  // The title changes are written to the tab index returned here.
  const int index = tabs_.addTab(page_, page_->Title());
  connect(page_, &AlarmsPage::TitleChanged, &tabs_,
          [this, index](const QString& title) { tabs_.setTabText(index, title); });
  connect(&tabs_, &QTabWidget::currentChanged, page_, [this](int current) {
    // Marks the alarms as seen only when the tab switched to is this page.
    if (tabs_.widget(current) == page_) page_->Seen();
  });
  panel_.RecordShownFollow([this](const TelemetryRecord& record, int n) {
    // Catches up first, so that the levels of record n are evaluated before the marks read them.
    CatchUp();
    marks_.Show(record, history_.Levels(n), history_.Limits());
  });
  panel_.Chart()->AlarmsShow(&history_);
  navigator_.Bar()->installEventFilter(this);
  // Evaluates the records the window already holds when the alarms are set up.
  CatchUp();
}

WindowAlarms::~WindowAlarms() {
  // Unhooks the panel callback and the chart, both of which refer to this object and its history.
  panel_.RecordShownFollow(nullptr);
  panel_.Chart()->AlarmsShow(nullptr);
}

void WindowAlarms::CatchUp() {
  const AlarmHistory::CatchUpResult result = history_.CatchUp(state_.records);
  // After a restart the marks belong to the old history, so they are cleared before new levels
  // arrive.
  if (result.restarted) marks_.Clear();
  if (result.restarted || result.new_events > 0) {
    // The page is told whether it is on screen: it must be the current tab and visible.
    page_->Follow(result, tabs_.currentWidget() == page_ && page_->isVisible());
  }
}

void WindowAlarms::RecordShow(int n) {
  navigator_.Apply();
  // Switches to the first tab before moving to the record.
  tabs_.setCurrentIndex(0);
  if (navigator_.Value() == n) {
    panel_.RecordShow(n);  // the navigator stands there already: it tells no change
  } else {
    navigator_.Bar()->setValue(n);
  }
}

bool WindowAlarms::eventFilter(QObject* watched, QEvent* event) {
  if (watched == navigator_.Bar() && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Only Control alone counts. Ctrl+Shift+Left, for example, is left to the bar.
    if (key->modifiers() == Qt::ControlModifier &&
        (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
      Jump(key->key() == Qt::Key_Left ? -1 : +1);
      // The key is consumed, so the bar does not also step by one record.
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

void WindowAlarms::Jump(int direction) {
  // Catches up first, so the search also covers records that arrived since the last evaluation.
  CatchUp();
  navigator_.Apply();
  // A maximum of 0 leaves nothing to jump between.
  if (navigator_.Maximum() == 0) return;
  if (const std::optional<int> n = history_.NextInAlarm(navigator_.Value(), direction)) {
    // When no record in that direction is in alarm, the bar stays where it is.
    navigator_.Bar()->setValue(*n);
  }
}

}  // namespace zavaz3
