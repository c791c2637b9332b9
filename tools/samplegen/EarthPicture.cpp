// SPDX-License-Identifier: GPL-3.0-or-later
#include "EarthPicture.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <random>

#include "SampleFrames.h"

namespace zavaz3::samples {

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// The Earth is a circle far larger than the frame whose top edge crosses it as a gentle arc.
const QPointF kEarthCentre(150, 1240);
constexpr double kEarthRadius = 1120;

double Uniform(std::mt19937& rng, double low, double high) {
  return low + (high - low) * (rng() / 4294967296.0);
}

void DrawSpace(QPainter& p, std::mt19937& rng) {
  p.fillRect(0, 0, kWidth, kHeight, QColor(2, 3, 10));
  for (int i = 0; i < 70; ++i) {
    const int grey = static_cast<int>(Uniform(rng, 90, 255));
    p.setPen(QColor(grey, grey, std::min(255, grey + 20)));
    p.drawPoint(QPointF(Uniform(rng, 0, kWidth), Uniform(rng, 0, kHeight * 0.6)));
  }
  // The sun just outside the top right corner.
  QRadialGradient sun(QPointF(kWidth + 10, -20), 120);
  sun.setColorAt(0, QColor(255, 252, 235, 255));
  sun.setColorAt(0.25, QColor(255, 240, 200, 150));
  sun.setColorAt(1, QColor(255, 230, 180, 0));
  p.fillRect(0, 0, kWidth, kHeight, sun);
}

void DrawEarth(QPainter& p, std::mt19937& rng) {
  QPainterPath earth;
  earth.addEllipse(kEarthCentre, kEarthRadius, kEarthRadius);
  // Day side towards the sun, fading to night on the left.
  QLinearGradient ocean(0, 0, kWidth, 0);
  ocean.setColorAt(0, QColor(4, 18, 48));
  ocean.setColorAt(0.55, QColor(18, 70, 140));
  ocean.setColorAt(1, QColor(40, 110, 185));
  p.fillPath(earth, ocean);
  p.save();
  p.setClipPath(earth);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 14; ++i) {  // land, greener and browner patches
    const QColor land = i % 2 ? QColor(70, 96, 52, 150) : QColor(120, 104, 70, 140);
    p.setBrush(land);
    p.drawEllipse(QPointF(Uniform(rng, 60, kWidth + 40), Uniform(rng, 150, kHeight + 20)),
                  Uniform(rng, 15, 60), Uniform(rng, 6, 20));
  }
  for (int i = 0; i < 70; ++i) {  // cloud banks, flattened more towards the horizon
    const QPointF bank(Uniform(rng, -10, kWidth + 10), Uniform(rng, 115, kHeight + 10));
    const double flat = 0.12 + 0.4 * (bank.y() - 115) / 135;
    for (int puff = 0; puff < 6; ++puff) {
      const double size = Uniform(rng, 3, 12);
      p.setBrush(QColor(235, 240, 248, static_cast<int>(Uniform(rng, 50, 150))));
      p.drawEllipse(bank + QPointF(Uniform(rng, -18, 18), Uniform(rng, -6, 6) * flat), size,
                    size * flat);
    }
  }
  QLinearGradient night(0, 0, kWidth, 0);
  night.setColorAt(0, QColor(0, 0, 8, 200));
  night.setColorAt(0.45, QColor(0, 0, 8, 0));
  p.fillRect(0, 0, kWidth, kHeight, night);
  p.restore();
}

void DrawAtmosphere(QPainter& p) {
  // Thin blue glow over the limb, brightest at the edge.
  p.setBrush(Qt::NoBrush);
  for (int k = 0; k < 14; ++k) {
    p.setPen(QPen(QColor(110, 170, 255, 150 - 10 * k), 1.5));
    p.drawEllipse(kEarthCentre, kEarthRadius + k, kEarthRadius + k);
  }
}

void DrawAntenna(QPainter& p) {
  // A deployed tape antenna crosses the lower left corner of the view.
  p.setPen(QPen(QColor(200, 196, 180), 3, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(-5, 200), QPointF(90, kHeight + 5));
  p.setPen(QPen(QColor(90, 88, 80), 1));
  p.drawLine(QPointF(-5, 203), QPointF(86, kHeight + 6));
}

QByteArray Jpeg(const QImage& image, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(quality);
  writer.setOptimizedWrite(true);
  return writer.write(image) ? bytes : QByteArray();
}

}  // namespace

std::vector<std::uint8_t> EarthPictureJpeg(std::uint32_t seed) {
  std::mt19937 rng(seed);
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    DrawSpace(p, rng);
    DrawEarth(p, rng);
    DrawAtmosphere(p);
    DrawAntenna(p);
  }
  for (int quality = 95; quality >= 5; quality -= 5) {
    const QByteArray jpeg = Jpeg(image, quality);
    if (jpeg.isEmpty()) return {};
    if (jpeg.size() <= kPictureBytes) return {jpeg.begin(), jpeg.end()};
  }
  return {};
}

}  // namespace zavaz3::samples
