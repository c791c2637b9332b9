// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/QtKeyState.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace zavaz3 {

QtKeyState::QtKeyState(QObject* parent) : QObject(parent) {
  // Filtering the application passes every object's events through this one; without an
  // application instance no key is followed.
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

QtKeyState::~QtKeyState() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

// The array has two slots, so the key's value must be 0 or 1.
bool QtKeyState::FreshlyDown(AsyncKey key) {
  Key& k = keys_[static_cast<int>(key)];
  // True only while the key is still down and was pressed since the last question: press then ask
  // gives true, asking again gives false, and press, release, ask gives false.
  const bool fresh = k.down && k.pressed_since_asked;
  k.pressed_since_asked = false;
  return fresh;
}

void QtKeyState::Press(AsyncKey key) {
  Key& k = keys_[static_cast<int>(key)];
  if (!k.down) k.pressed_since_asked = true;  // auto-repeat of a held key is no new press
  k.down = true;
}

void QtKeyState::Release(AsyncKey key) {
  // The press flag is left for FreshlyDown to clear.
  keys_[static_cast<int>(key)].down = false;
}

bool QtKeyState::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Shift) {
        event->type() == QEvent::KeyPress ? Press(AsyncKey::Shift) : Release(AsyncKey::Shift);
      }
      break;
    case QEvent::MouseButtonPress:
    // The second press of a double click arrives as a double-click event, so it counts as a press
    // as well.
    case QEvent::MouseButtonDblClick:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        Press(AsyncKey::RightButton);
      }
      break;
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        Release(AsyncKey::RightButton);
      }
      break;
    case QEvent::ApplicationDeactivate:
      // Releases outside our windows are not seen; a key is not taken as held across that.
      keys_ = {};
      break;
    default:
      break;
  }
  // The base filter lets the event go on to its target, so following the keys takes nothing from
  // the window.
  return QObject::eventFilter(watched, event);
}

}  // namespace zavaz3
