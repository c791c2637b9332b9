// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/InfoBox.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>

#include <algorithm>

#include "core/ProgramInfo.h"
#include "ui/SatellitePicture.h"
#include "ui/toolkit/FontMatch.h"
#include "ui/toolkit/TextFit.h"
#include "ui/toolkit/Twips.h"

namespace zavaz3 {

namespace {

// Shown word-wrapped in the lower band of the box.
constexpr const char* kDisclaimer =
    "This program is distributed in the hope that it will be useful, but WITHOUT ANY WARRANTY; "
    "without even the implied warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE. "
    "The values it shows are decoded from radio frames as they were received and may be "
    "incomplete or wrong; do not base decisions about the spacecraft on them alone. It is free "
    "software under the GNU General Public License, version 3 or later.";

// Only the look of a link: blue, underlined text.
void MakeLink(QLabel* label) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, QColor(0, 0, 255));
  label->setPalette(p);
  QFont f = label->font();
  f.setUnderline(true);
  label->setFont(f);
}

}  // namespace

// All geometry below is given in twips and converted to pixels by ClientSize, PxRect and Px.
InfoBox::InfoBox(QWidget* owner) : QDialog(owner) {
  setObjectName("Info");
  setWindowTitle("Info");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setModal(false);
  setAttribute(Qt::WA_DeleteOnClose);  // closing unloads it; the next "Info" makes a new one
  // The fixed size and fixed-size hint keep the twip layout from being stretched.
  setFixedSize(ClientSize(9030, 5535));
  setAutoFillBackground(true);
  // White window with black text for the whole box; every label inherits it.
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, Qt::black);
  setPalette(white);
  setFont(WindowFont());

  // The title takes a larger sans font and the call sign a bold one; the rest use the window font.
  AddLabel(QString::fromLatin1(kProgramTitle), 120, 120, 4215, 375)->setFont(SansFont(13.5));
  AddLabel("Copyright (C) 2022 DA5RA", 120, 600, 3255, 255);
  AddLabel("Free software, GPL 3.0 or later", 120, 840, 3255, 255);
  AddLabel(QString::fromLatin1(kMakerCall), 120, 1080, 735, 255)->setFont(SansFont(8.25, true));

  auto* frame = new QFrame(this);  // white and captionless: only its border shows
  frame->setFrameShape(QFrame::Box);
  frame->setGeometry(PxRect(120, 1440, 3495, 615));
  auto* version = new QLabel(kVersionLine, frame);
  version->setObjectName("VersionLine");
  version->setAlignment(Qt::AlignCenter);
  // This geometry is relative to the frame, not to the dialog.
  version->setGeometry(PxRect(120, 240, 3135, 255));

  // The links stand right of their captions, moved on where a wide font needs it.
  QLabel* homepage = AddLabel("Homepage:", 120, 2280, 855, 255);
  QLabel* mail = AddLabel("e-mail:", 120, 2520, 615, 255);
  // The designed gap between a caption's end and its link, in pixels: 1080 minus 975 twips.
  const int gap = Px(1080) - Px(120 + 855);
  int link_left = Px(1080);
  // A caption is widened where its font needs more room. The links move to the right of the wider
  // caption, so both links stay aligned.
  for (QLabel* caption : {homepage, mail}) {
    const int width =
        LabelWidthFor(*caption, caption->fontMetrics().horizontalAdvance(caption->text()));
    caption->resize(std::max(caption->width(), width), caption->height());
    link_left = std::max(link_left, caption->x() + caption->width() + gap);
  }
  // Converted back to twips, because AddLabel takes twips.
  const int link_left_twips = link_left * kTwipsPerPixel;
  MakeLink(AddLabel("zavaz3.example.org", link_left_twips, 2280, 1815, 255));
  MakeLink(AddLabel("da5ra@example.org", link_left_twips, 2520, 1815, 255));

  // An empty label that holds only the satellite picture.
  QLabel* picture = AddLabel({}, 4440, 120, 4500, 3810);
  picture->setObjectName("Picture");
  picture->setPixmap(QPixmap::fromImage(SatellitePicture()));

  QLabel* disclaimer = AddLabel(kDisclaimer, 240, 4080, 8655, 1335);
  disclaimer->setObjectName("Disclaimer");
  disclaimer->setWordWrap(true);
  disclaimer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// Twips are converted to pixels. The label is a child of the dialog, so it is deleted with it.
QLabel* InfoBox::AddLabel(const QString& text, int left, int top, int width, int height) {
  auto* label = new QLabel(text, this);
  label->setGeometry(PxRect(left, top, width, height));
  return label;
}

}  // namespace zavaz3
