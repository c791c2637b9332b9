// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QWidget>

namespace zavaz3 {

// A small rectangle filled with one solid colour (the connection lamp).
class Lamp : public QWidget {
  Q_OBJECT

 public:
  explicit Lamp(QColor colour, QWidget* parent = nullptr);

  QColor Colour() const { return colour_; }
  void SetColour(QColor colour);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor colour_;
};

}  // namespace zavaz3
