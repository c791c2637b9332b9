// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>

namespace zavaz3 {

inline constexpr int kTwipsPerPixel = 15;

constexpr int Px(int twips) { return twips / kTwipsPerPixel; }
constexpr QRect PxRect(int left, int top, int width, int height) {
  return {Px(left), Px(top), Px(width), Px(height)};
}

// The window's outer size is 11280 x 8865 twips; the client area is what lies inside the
// single border (4 px a side) and the caption (23 px) of that outer size.
inline constexpr int kFormOuterWidth = 11280;
inline constexpr int kFormOuterHeight = 8865;
inline constexpr int kFormClientWidth = kFormOuterWidth - 8 * kTwipsPerPixel;
inline constexpr int kFormClientHeight = kFormOuterHeight - 31 * kTwipsPerPixel;

}  // namespace zavaz3
