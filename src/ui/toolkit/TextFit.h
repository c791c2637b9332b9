// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFontMetrics>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;

namespace zavaz3 {

// What boxes need to hold their texts in the font the system really gives them, measured when
// the window is built: faces of one name differ from one build to the next (the hinting of
// Liberation Sans 1.x and 2.x gives digits other pixel widths), and a desktop may have none of
// the faces the window asks for.

// The width of the widest of the texts (frame texts, one character per byte), every digit in
// them written as the font's widest digit.
int WidestTextWidth(const QFontMetrics& fm, const std::vector<std::string>& texts);

// The room a one-line box gives its text, as it works it out when it paints: what the style
// leaves inside the frame, less the text margins and its own margins of 2 pixels a side, less
// the glyphs' overhang and the cursor's pixel.
int LineEditTextRoom(const QLineEdit& edit);

// The width a one-line box needs for a text this wide: its frame and the margins it keeps
// around its text, as it paints, come on top.
int LineEditWidthFor(const QLineEdit& edit, int text_width);

// The width a label needs for a text this wide.
int LabelWidthFor(const QLabel& label, int text_width);

}  // namespace zavaz3
