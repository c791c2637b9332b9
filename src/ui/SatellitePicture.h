// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

namespace zavaz3 {

inline constexpr int kSatellitePictureWidth = 300;
inline constexpr int kSatellitePictureHeight = 254;

// The about box's picture: a grey-scale view of a cube-shaped small satellite over the Earth's
// limb, drawn by the program itself.
QImage SatellitePicture();

}  // namespace zavaz3
