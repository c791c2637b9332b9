// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/live/Lamp.h"

#include <QPainter>

namespace zavaz3 {

Lamp::Lamp(QColor colour, QWidget* parent) : QWidget(parent), colour_(colour) {}

void Lamp::SetColour(QColor colour) {
  // Skipping an unchanged colour avoids a repaint on each poll tick that finds the same state.
  if (colour == colour_) return;
  colour_ = colour;
  update();
}

void Lamp::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(Qt::black);
  painter.setBrush(colour_);
  // The shrunk rectangle keeps the black outline inside the widget.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace zavaz3
