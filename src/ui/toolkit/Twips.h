// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QSize>

namespace zavaz3 {

// Places and sizes of the window are given in twips; 15 twips are one pixel at 96 dpi. Every
// place in the window is a multiple of 15, so the division is exact.
inline constexpr int kTwipsPerPixel = 15;

constexpr int Px(int twips) {
  return twips / kTwipsPerPixel;
}
constexpr QRect PxRect(int left, int top, int width, int height) {
  return {Px(left), Px(top), Px(width), Px(height)};
}

// The outer sizes of the forms include a plain border of this width on every side; the toolkit
// adds its own caption and menu bar outside the client area, so they take nothing from it. With
// this border the status row of the main window (8400 + 375 twips) fits its client area.
inline constexpr int kBorderPixels = 2;

constexpr QSize ClientSize(int outer_width_twips, int outer_height_twips) {
  return {Px(outer_width_twips) - 2 * kBorderPixels, Px(outer_height_twips) - 2 * kBorderPixels};
}

inline constexpr QSize kFormClientSize = ClientSize(11280, 8865);
static_assert(Px(8400 + 375) <= kFormClientSize.height(), "the status row fits the window");
static_assert(Px(120 + 11055) <= kFormClientSize.width(), "the tab control fits the window");

}  // namespace zavaz3
