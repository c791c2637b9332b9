// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/TwipsPage.h"

#include <QTabWidget>

#include "ui/toolkit/Twips.h"

namespace zavaz3 {

void TwipsPage::Place(QWidget* child, int left, int top, int width, int height) {
  child->setParent(this);
  child->resize(Px(width), Px(height));
  // The corner is kept relative to the tab control; Relayout turns it into page coordinates each
  // time.
  placed_.emplace_back(child, QPoint(Px(left), Px(top)));
  Relayout();
}

void TwipsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Relayout();
}

void TwipsPage::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  Relayout();
}

void TwipsPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Relayout();
}

void TwipsPage::Relayout() {
  // With the page at (2, 24) in the tab control, a child placed at (10, 40) is moved to (8, 16).
  QPoint origin;  // the page's corner in the tab control; (0, 0) until it is in one
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (qobject_cast<QTabWidget*>(w)) {
      origin = mapTo(w, QPoint(0, 0));
      break;
    }
  }
  // The move runs on every resize, move and show of the page, since any of them can shift the page
  // in the control.
  for (const auto& [child, place] : placed_) child->move(place - origin);
}

}  // namespace zavaz3
