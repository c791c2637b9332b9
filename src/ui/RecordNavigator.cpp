// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/RecordNavigator.h"

#include <QKeyEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOptionFocusRect>

#include <algorithm>

namespace zavaz3 {

namespace {
constexpr int kMinimum = 1;
constexpr int kStartMaximum = 32767;
}  // namespace

NavigatorBar::NavigatorBar() : QScrollBar(Qt::Horizontal) {
  setFocusPolicy(Qt::StrongFocus);  // clicked or tabbed to, it takes the keys
}

// A scroll bar steps its value backwards for the right arrow (it moves a view, not a cursor).
// The navigator's keys step the record: right and down to the next, Page Down ten on, Home and
// End to the first and the last.
void NavigatorBar::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() & ~Qt::KeypadModifier) {
    QScrollBar::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      triggerAction(SliderSingleStepSub);
      break;
    case Qt::Key_Right:
    case Qt::Key_Down:
      triggerAction(SliderSingleStepAdd);
      break;
    case Qt::Key_PageUp:
      triggerAction(SliderPageStepSub);
      break;
    case Qt::Key_PageDown:
      triggerAction(SliderPageStepAdd);
      break;
    case Qt::Key_Home:
      triggerAction(SliderToMinimum);
      break;
    case Qt::Key_End:
      triggerAction(SliderToMaximum);
      break;
    default:
      QScrollBar::keyPressEvent(event);
      return;
  }
  event->accept();
}

// The style draws no focus on a scroll bar; the navigator shows it with the usual focus frame
// just inside its edge, so that the user sees where the keys go.
void NavigatorBar::paintEvent(QPaintEvent* event) {
  QScrollBar::paintEvent(event);
  if (!hasFocus()) return;
  QPainter painter(this);
  QStyleOptionFocusRect focus;
  focus.initFrom(this);
  focus.state |= QStyle::State_KeyboardFocusChange;  // shown when clicked to as well
  focus.rect = rect().adjusted(1, 1, -1, -1);
  focus.backgroundColor = palette().color(QPalette::Window);
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
}

RecordNavigator::RecordNavigator(QScrollBar* bar) : bar_(bar), maximum_(kStartMaximum) {
  const QSignalBlocker quiet(bar_);
  bar_->setRange(kMinimum, kStartMaximum);
  bar_->setValue(kMinimum);
  bar_->setTracking(false);  // the value counts as changed when the thumb is released
  bar_->setSingleStep(1);
  bar_->setPageStep(10);
}

void RecordNavigator::SetMaximumLater(std::int32_t n) {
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
