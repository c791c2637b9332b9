// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SatellitePicture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <array>
#include <random>

namespace zavaz3 {

namespace {

// Oblique view of a unit cube: x to the right and a little down, y to the left and down,
// z straight up; the three faces towards the viewer are the top, the front and the right side.
struct View {
  QPointF origin;  // the cube's corner (0, 0, 0) on the picture
  double size;
  QPointF At(double x, double y, double z) const {
    return origin + QPointF(size * (0.80 * x - 0.62 * y), size * (0.30 * x + 0.38 * y - 1.0 * z));
  }
  QPolygonF Face(std::array<std::array<double, 3>, 4> corners) const {
    QPolygonF face;
    for (const auto& c : corners) face << At(c[0], c[1], c[2]);
    return face;
  }
};

void DrawSpace(QPainter& p) {
  p.fillRect(0, 0, kSatellitePictureWidth, kSatellitePictureHeight, QColor(12, 12, 12));
  std::mt19937 random(20220822);  // the same stars on every showing
  std::uniform_int_distribution<int> x(0, kSatellitePictureWidth - 1);
  std::uniform_int_distribution<int> y(0, kSatellitePictureHeight - 1);
  std::uniform_int_distribution<int> grey(90, 230);
  for (int i = 0; i < 70; ++i)
    p.fillRect(x(random), y(random), 1, 1, QColor::fromHsv(0, 0, grey(random)));

  // The Earth's limb in the lower left, lit from the right.
  QRadialGradient earth(QPointF(-40, 420), 330, QPointF(60, 300));
  earth.setColorAt(0.0, QColor(170, 170, 170));
  earth.setColorAt(0.85, QColor(105, 105, 105));
  earth.setColorAt(1.0, QColor(60, 60, 60));
  p.setPen(Qt::NoPen);
  p.setBrush(earth);
  p.drawEllipse(QPointF(-40, 420), 300, 300);
  QPen haze(QColor(200, 200, 200, 90), 6);
  p.setPen(haze);
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(-40, 420), 302, 302);
}

// Solar cells: a grid of dark panels on a face with a light rim.
void DrawFace(QPainter& p, const View& v, int axis, double shade) {
  auto corner = [&](double a, double b) -> QPointF {
    switch (axis) {
      case 0:
        return v.At(a, b, 1);  // top
      case 1:
        return v.At(a, 1, b);  // front
      default:
        return v.At(1, 1 - a, b);  // right side
    }
  };
  QPolygonF face{corner(0, 0), corner(1, 0), corner(1, 1), corner(0, 1)};
  p.setPen(QPen(QColor(30, 30, 30), 1));
  p.setBrush(QColor::fromHsvF(0, 0, 0.55 * shade + 0.15));
  p.drawPolygon(face);
  constexpr int kCells = 2;
  for (int i = 0; i < kCells; ++i) {
    for (int j = 0; j < kCells; ++j) {
      const double a0 = 0.10 + 0.42 * i;
      const double b0 = 0.10 + 0.42 * j;
      QPolygonF cell{corner(a0, b0), corner(a0 + 0.38, b0), corner(a0 + 0.38, b0 + 0.38),
                     corner(a0, b0 + 0.38)};
      QLinearGradient glass(cell.boundingRect().topLeft(), cell.boundingRect().bottomRight());
      glass.setColorAt(0, QColor::fromHsvF(0, 0, 0.30 * shade + 0.10));
      glass.setColorAt(1, QColor::fromHsvF(0, 0, 0.12 * shade + 0.05));
      p.setBrush(glass);
      p.drawPolygon(cell);
    }
  }
}

void DrawAntennas(QPainter& p, const View& v) {
  p.setPen(QPen(QColor(225, 225, 225), 1.6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(v.At(0.5, 1, 0.05), v.At(0.5, 2.3, -0.55));  // deployed whips from the bottom rim
  p.drawLine(v.At(1, 0.5, 0.05), v.At(2.2, 0.5, -0.35));
  p.drawLine(v.At(0.5, 0, 0.05), v.At(0.5, -1.0, 0.25));
  p.drawLine(v.At(0, 0.5, 0.05), v.At(-1.1, 0.5, 0.15));
}

}  // namespace

QImage SatellitePicture() {
  QImage picture(kSatellitePictureWidth, kSatellitePictureHeight, QImage::Format_RGB32);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  DrawSpace(p);
  const View view{QPointF(150, 150), 82};
  DrawAntennas(p, view);
  DrawFace(p, view, 0, 1.0);
  DrawFace(p, view, 1, 0.55);
  DrawFace(p, view, 2, 0.75);
  // The camera lens on the front face.
  p.setPen(QPen(QColor(20, 20, 20), 1));
  p.setBrush(QColor(40, 40, 40));
  p.drawEllipse(view.At(0.5, 1, 0.5), 5.0, 5.0);
  p.end();
  return picture.convertToFormat(QImage::Format_Grayscale8);
}

}  // namespace zavaz3
