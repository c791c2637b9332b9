// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QWidget>

#include <utility>
#include <vector>

namespace zavaz3 {

// A page of the tab control whose children are placed relative to the tab control's own
// top-left corner, tab strip included, as the window's places are given. The page itself starts
// below the strip, wherever the style puts it, so the children are moved whenever it is laid out.
class TwipsPage : public QWidget {
  Q_OBJECT

 public:
  // The page paints the form's grey itself rather than the style's lighter tab pane.
  explicit TwipsPage(QWidget* parent = nullptr) : QWidget(parent) { setAutoFillBackground(true); }

  // Places the child at left, top, width, height twips from the tab control's corner. Only the
  // place is kept up: a child may change its own size later.
  void Place(QWidget* child, int left, int top, int width, int height);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;  // a page in the back has not been laid out

 private:
  void Relayout();

  std::vector<std::pair<QWidget*, QPoint>> placed_;  // child and its corner in pixels
};

}  // namespace zavaz3
