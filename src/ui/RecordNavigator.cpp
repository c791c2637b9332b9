// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/RecordNavigator.h"

#include <QKeyEvent>
#include <QSignalBlocker>

#include <algorithm>

namespace zavaz3 {

namespace {

constexpr int kMinimum = 1;
constexpr int kStartMaximum = 32767;

// A scroll bar steps its value backwards for the right arrow (it moves a view, not a cursor).
// The navigator's keys step the record: right and down to the next, Page Down ten on, Home and
// End to the first and the last.
class NavigatorKeys : public QObject {
 public:
  explicit NavigatorKeys(QScrollBar* bar) : QObject(bar), bar_(bar) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != bar_ || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    switch (key->key()) {
      case Qt::Key_Left:
      case Qt::Key_Up:
        bar_->triggerAction(QAbstractSlider::SliderSingleStepSub);
        return true;
      case Qt::Key_Right:
      case Qt::Key_Down:
        bar_->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        return true;
      case Qt::Key_PageUp:
        bar_->triggerAction(QAbstractSlider::SliderPageStepSub);
        return true;
      case Qt::Key_PageDown:
        bar_->triggerAction(QAbstractSlider::SliderPageStepAdd);
        return true;
      case Qt::Key_Home:
        bar_->triggerAction(QAbstractSlider::SliderToMinimum);
        return true;
      case Qt::Key_End:
        bar_->triggerAction(QAbstractSlider::SliderToMaximum);
        return true;
      default:
        return false;
    }
  }

 private:
  QScrollBar* bar_;
};

}  // namespace

RecordNavigator::RecordNavigator(QScrollBar* bar) : bar_(bar), maximum_(kStartMaximum) {
  const QSignalBlocker quiet(bar_);
  bar_->setRange(kMinimum, kStartMaximum);
  bar_->setValue(kMinimum);
  bar_->setTracking(false);  // the value counts as changed when the thumb is released
  // Clicked or tabbed to, it takes the keys.
  bar_->setFocusPolicy(Qt::StrongFocus);
  bar_->setSingleStep(1);
  bar_->setPageStep(10);
  bar_->installEventFilter(new NavigatorKeys(bar_));
}

void RecordNavigator::SetMaximumLater(std::int16_t n) {
  maximum_ = std::max<int>(n, 0);
  pending_ = true;
}

void RecordNavigator::Apply() {
  if (!pending_) return;
  pending_ = false;
  const QSignalBlocker quiet(bar_);
  bar_->setRange(kMinimum, std::max(kMinimum, maximum_));
}

int RecordNavigator::Maximum() {
  Apply();
  return maximum_;
}

int RecordNavigator::Value() {
  Apply();
  return bar_->value();
}

}  // namespace zavaz3
