// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QScrollBar>

#include <cstdint>

namespace zavaz3 {

// HScroll1 itself: a horizontal scroll bar that takes the keyboard and shows when it has it.
class NavigatorBar : public QScrollBar {
 public:
  NavigatorBar();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

// HScroll1: a navigator from record 1 to the record count. The decoder sets the maximum
// once a frame; setting it repaints the scroll bar, so a new maximum waits until Apply() (the
// hooks apply it at most every few milliseconds) and every read applies it first.
//
// Minimum 1 always. A maximum of 0 (no records) is kept and reported, while the bar itself shows
// the range 1..1 with value 1 (the panel then shows no counter). A maximum below the value pulls
// the value down; that is not taken as a change by the user.
class RecordNavigator {
 public:
  explicit RecordNavigator(QScrollBar* bar);

  QScrollBar* Bar() const { return bar_; }

  void SetMaximumLater(std::int32_t n);
  void Apply();

  int Maximum();
  int Value();

 private:
  QScrollBar* bar_;
  int maximum_;
  bool pending_ = false;
};

}  // namespace zavaz3
