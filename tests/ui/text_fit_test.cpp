// SPDX-License-Identifier: GPL-3.0-or-later
// Every text the window shows fits its box for the widest value the box can be given, measured
// with the fonts the window really uses.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "WindowTestKit.h"
#include "core/Parameters.h"
#include "ui/InfoBox.h"
#include "ui/toolkit/TextCodec.h"

namespace zavaz3 {
namespace {

using testing::WindowUnderTest;

// The room a one-line box gives its text, worked out as the box does when it paints: what the
// style leaves inside the frame, less the text margins and the box's own margin of 2 pixels a
// side, less the glyphs' overhang.
int LineEditRoom(const QLineEdit& edit) {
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
  return contents.width() - 2 * 2 - std::max(0, -fm.minLeftBearing()) -
         std::max(0, -fm.minRightBearing()) - 1;
}

// How many pixels `text` lacks in `widget` (0 or less: it fits).
int Shortfall(QWidget* widget, const QString& text) {
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    return edit->fontMetrics().horizontalAdvance(text) - LineEditRoom(*edit);
  }
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    return label->fontMetrics().horizontalAdvance(text) - label->contentsRect().width();
  }
  if (auto* push = qobject_cast<QPushButton*>(widget)) {  // its least size is no text's need
    const int margin = push->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, push);
    return push->fontMetrics().horizontalAdvance(text) + 2 * margin - push->width();
  }
  auto* button = qobject_cast<QAbstractButton*>(widget);
  const QString before = button->text();
  button->setText(text);
  const int lack = button->sizeHint().width() - button->width();
  button->setText(before);
  return lack;
}

// Every text the value box of parameter k can show: each raw value of its field (for the 24-bit
// counter the widest of each length; all digits are alike wide), as a number or status word.
std::vector<std::string> ValueBoxTexts(int k) {
  const ParameterSpec& p = kParameters[k];
  std::vector<std::int64_t> raws;
  switch (p.reader) {
    case FieldReader::U8:
      for (int v = 0; v <= 255; ++v) raws.push_back(v);
      break;
    case FieldReader::S8:
      for (int v = -128; v <= 127; ++v) raws.push_back(v);
      break;
    case FieldReader::U16BE:
      for (int v = 0; v <= 65535; ++v) raws.push_back(v);
      break;
    case FieldReader::S16BE:
      for (int v = -32768; v <= 32767; ++v) raws.push_back(v);
      break;
    case FieldReader::U24BE:
      raws = {0, 9, 99, 999, 9999, 99999, 999999, 9999999, 16777215};
      break;
  }
  std::vector<std::string> texts;
  for (std::int64_t raw : raws) {
    for (char separator : {'.', ','}) {
      texts.push_back(ValueBoxText(k, static_cast<double>(raw) * p.scale, separator));
    }
  }
  return texts;
}

struct Widest {
  std::string text;
  int lack = 0;
};

Widest WidestOf(QWidget* widget, const std::vector<std::string>& texts) {
  Widest widest{{}, std::numeric_limits<int>::min()};
  for (const std::string& text : texts) {
    const int lack = Shortfall(widget, FrameText(text));
    if (lack > widest.lack) widest = {text, lack};
  }
  return widest;
}

class TextFitTest : public ::testing::Test {
 protected:
  void ExpectFits(const char* name, const std::vector<std::string>& texts) {
    QWidget* widget = t.window.findChild<QWidget*>(name);
    ASSERT_NE(widget, nullptr) << name;
    const Widest widest = WidestOf(widget, texts);
    EXPECT_LE(widest.lack, 0) << name << " is " << widest.lack << " px short for \"" << widest.text
                              << "\" in " << widget->font().family().toStdString();
  }

  WindowUnderTest t;
};

TEST_F(TextFitTest, TheWindowUsesMetricCompatibleFonts) {
  // The measures below hold for the fonts that the README's commands install.
  ASSERT_TRUE(QFontDatabase::families().contains("Liberation Sans Narrow"))
      << "fonts-liberation is not installed";
  EXPECT_EQ(t.Find("Text2")->font().family(), "Liberation Sans");
  EXPECT_EQ(t.Find("Text1_0")->font().family(), "Liberation Sans Narrow");
}

TEST_F(TextFitTest, EveryValueBoxHoldsItsWidestValue) {
  for (int k = 0; k < kParameterCount; ++k) {
    ExpectFits(("Text1_" + std::to_string(k)).c_str(), ValueBoxTexts(k));
  }
}

TEST_F(TextFitTest, NoValueBoxTextLiesUnderTheRowBelow) {
  // The rows overlap by a few pixels; a box's text line must stay clear of the widgets that
  // stand over it (made after it, in the row below).
  for (int k = 0; k < kParameterCount; ++k) {
    QWidget* box = t.Find(("Text1_" + std::to_string(k)).c_str());
    const QFontMetrics fm = box->fontMetrics();
    const int middle = box->height() / 2;
    const QRect text(box->mapToParent(QPoint(0, middle - fm.height() / 2)),
                     QSize(box->width(), fm.height()));
    const QObjectList& siblings = box->parentWidget()->children();
    for (qsizetype i = siblings.indexOf(box) + 1; i < siblings.size(); ++i) {
      auto* above = qobject_cast<QWidget*>(siblings[i]);
      if (!above || !above->isVisible() || qobject_cast<QLabel*>(above)) continue;  // see-through
      EXPECT_FALSE(above->geometry().intersects(text))
          << "the text of Text1_" << k << " lies under " << above->objectName().toStdString();
    }
  }
}

TEST_F(TextFitTest, LabelsCaptionsAndTheStatusRowHoldTheirWidestTexts) {
  std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"Text2", {"#32767 / 32767", "#1 / 32767", "#32767 / 0"}},
      {"Label7", {"WWWWWW (WWWWWW)", "VI0VEZ-15 (ZAVAZ3)"}},
      {"Label4", {"RX Timestamp: 2024-12-28 23:59:59"}},
      {"Label3", {"Image Blocks:"}},
      {"Check5", {"TCP client"}},
      {"Check1", {"B"}},
      {"Command1", {"S"}},
  };
  for (int k = 0; k < kParameterCount; ++k) {
    const std::string index = std::to_string(k);
    cases.push_back({"Option1_" + index, {std::string(kParameters[k].name)}});
    if (!kParameters[k].unit.empty()) {
      cases.push_back({"Label1_" + index, {std::string(kParameters[k].unit)}});
    }
  }
  for (const auto& [name, texts] : cases) ExpectFits(name.c_str(), texts);
}

TEST_F(TextFitTest, TheAboutBoxHoldsItsTexts) {
  t.window.ShowInfo();
  InfoBox* box = t.window.OpenInfoBox();
  for (QLabel* label : box->findChildren<QLabel*>()) {
    if (label->text().isEmpty()) continue;
    SCOPED_TRACE(label->text().toStdString());
    const QFontMetrics fm = label->fontMetrics();
    const QRect room = label->contentsRect();
    if (label->wordWrap()) {
      const QRect needed = fm.boundingRect(room, Qt::TextWordWrap, label->text());
      EXPECT_LE(needed.height(), room.height());
    } else {
      EXPECT_LE(fm.horizontalAdvance(label->text()), room.width());
      EXPECT_LE(fm.height(), room.height());
    }
  }
  box->close();
}

TEST_F(TextFitTest, WiderBoxesTakeOnlyRoomNoOtherWidgetUses) {
  // A value box may reach over the unit label of a parameter without unit, which is never
  // written; the counter over the gap before it. What they gained is free of other widgets.
  struct Grown {
    const char* name;
    int left_px;   // of the room gained
    int right_px;  // ditto, past its end
  };
  const auto within = [](QWidget* w, int from, int to) {
    return QRect(from, 0, to - from, w->height());
  };
  for (const Grown& grown : {Grown{"Text2", 0, 31}, Grown{"Text1_0", 49, 89},
                             Grown{"Text1_1", 49, 89}, Grown{"Text1_13", 49, 89}}) {
    QWidget* box = t.Find(grown.name);
    const QRect gained(box->mapTo(&t.window, within(box, grown.left_px, grown.right_px).topLeft()),
                       within(box, grown.left_px, grown.right_px).size());
    for (QWidget* other : t.Find("FormClient")->findChildren<QWidget*>()) {
      if (other == box || !other->isVisible() || other->objectName().isEmpty()) continue;
      if (other->isAncestorOf(box)) continue;
      const QString name = other->objectName();
      if (name.startsWith("Label1_") && kParameters[name.mid(7).toInt()].unit.empty()) continue;
      // The grid's rows are 16 px apart, its boxes 19 px and its labels 17 px tall: everywhere
      // in it a widget's lower edge lies over the top of the row below.
      const QRect theirs =
          QRect(other->mapTo(&t.window, QPoint(0, 0)), other->size()).adjusted(0, 3, 0, -1);
      EXPECT_FALSE(gained.intersects(theirs)) << grown.name << " overlaps " << name.toStdString();
    }
  }
}

}  // namespace
}  // namespace zavaz3
