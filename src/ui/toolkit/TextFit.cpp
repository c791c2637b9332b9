// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/TextFit.h"

#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

#include "ui/toolkit/TextCodec.h"

namespace zavaz3 {

namespace {

// A line edit keeps 2 pixels a side between its contents and its text (not a style metric).
constexpr int kLineEditTextMargin = 2;

}  // namespace

// The style option is filled as the box fills it for painting, so the style gives the same
// contents rectangle.
int LineEditTextRoom(const QLineEdit& edit) {
  QStyleOptionFrame option;
  option.initFrom(&edit);
  option.rect = edit.contentsRect();
  option.lineWidth =
      edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  if (edit.isReadOnly()) option.state |= QStyle::State_ReadOnly;
  const QRect contents = edit.style()
                             ->subElementRect(QStyle::SE_LineEditContents, &option, &edit)
                             .marginsRemoved(edit.textMargins());
  const QFontMetrics fm = edit.fontMetrics();
  // For a 100-pixel contents rectangle and a left bearing of -1 this gives 100 - 4 - 1 - 0 - 1 =
  // 94 pixels.
  return contents.width() - 2 * kLineEditTextMargin - std::max(0, -fm.minLeftBearing()) -
         std::max(0, -fm.minRightBearing()) - 1;
}

int WidestTextWidth(const QFontMetrics& fm, const std::vector<std::string>& texts) {
  // When several digits are equally wide, the lowest is kept.
  QChar widest_digit('0');
  for (char16_t d = u'1'; d <= u'9'; ++d) {
    if (fm.horizontalAdvance(QChar(d)) > fm.horizontalAdvance(widest_digit)) widest_digit = d;
  }
  int width = 0;
  for (const std::string& text : texts) {
    QString shown = FrameText(text);
    for (QChar& c : shown) {
      // With every digit swapped for the widest one, the width holds any digits in those places,
      // not just the ones measured.
      if (c >= u'0' && c <= u'9') c = widest_digit;
    }
    width = std::max(width, fm.horizontalAdvance(shown));
  }
  return width;
}

// The room grows with the box pixel for pixel.
int LineEditWidthFor(const QLineEdit& edit, int text_width) {
  // A box 120 pixels wide with 94 pixels of room needs 120 - 94 + 80 = 106 pixels for an 80-pixel
  // text.
  return edit.width() - LineEditTextRoom(edit) + text_width;
}

int LabelWidthFor(const QLabel& label, int text_width) {
  // The label's frame and margins are whatever lies between its width and its contents.
  return label.width() - label.contentsRect().width() + text_width;
}

}  // namespace zavaz3
