// SPDX-License-Identifier: GPL-3.0-or-later
// Every text the window shows fits its box for the widest value the box can be given, measured
// with the fonts the window really uses.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRawFont>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "WindowTestKit.h"
#include "core/Parameters.h"
#include "ui/InfoBox.h"
#include "ui/toolkit/TextCodec.h"
#include "ui/toolkit/TextFit.h"
#include "ui/toolkit/Twips.h"

namespace zavaz3 {
namespace {

using testing::WindowUnderTest;

constexpr char kSeparator = '.';  // as the window under test writes numbers
constexpr const char* kLargestCounter = "#100000000 / 100000000";

// How many pixels `text` lacks in `widget` (0 or less: it fits).
int Shortfall(QWidget* widget, const QString& text) {
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    return edit->fontMetrics().horizontalAdvance(text) - LineEditTextRoom(*edit);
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

// Every text the value box of parameter k can show with the window's decimal separator: each raw
// value of its field (for the 24-bit counter the widest of each length; all digits are alike
// wide), as a number or status word.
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
    texts.push_back(ValueBoxText(k, static_cast<double>(raw) * p.scale, kSeparator));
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

// The major version in the font file's header.
int FontFileMajorVersion(const QFont& font) {
  const QByteArray head = QRawFont::fromFont(font).fontTable("head");
  if (head.size() < 8) return -1;
  return (static_cast<unsigned char>(head[4]) << 8) | static_cast<unsigned char>(head[5]);
}

// tests/CMakeLists.txt runs this test with a fontconfig configuration that lists the fonts of one
// package only, and names the face the window should then use and the version of its files.
TEST_F(TextFitTest, TheWindowUsesTheFontsOfItsRun) {
  const QString family = qEnvironmentVariable("ZAVAZ3_EXPECTED_SANS");
  if (family.isEmpty()) GTEST_SKIP() << "the fonts this system has";
  const QFont font = t.Find("Text2")->font();
  EXPECT_EQ(font.family(), family);
  EXPECT_EQ(QFontInfo(font).family(), family)
      << "the face found for it (tools/dev test installs the fonts of every run)";
  const QString version = qEnvironmentVariable("ZAVAZ3_EXPECTED_SANS_VERSION");
  if (!version.isEmpty()) {
    EXPECT_EQ(FontFileMajorVersion(font), version.toInt());
  }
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

// A box is as wide as its design, or as its widest text needs where that is more: not a pixel
// more, so that it takes no room it does not use.
TEST_F(TextFitTest, BoxesGrowJustForTheirWidestText) {
  t.window.CounterFit(100000000);
  std::vector<std::tuple<std::string, int, std::vector<std::string>>> cases = {
      {"Text2", Px(1425), {kLargestCounter}}};
  for (int k = 0; k < kParameterCount; ++k) {
    cases.emplace_back("Text1_" + std::to_string(k), Px(735), ValueBoxTexts(k));
  }
  for (const auto& [name, design, texts] : cases) {
    QWidget* box = t.Find(name.c_str());
    const Widest widest = WidestOf(box, texts);
    if (box->width() == design) continue;
    EXPECT_GT(box->width(), design) << name;
    EXPECT_GE(widest.lack, -1) << name << " is wider than \"" << widest.text << "\" needs";
  }
}

// With a record limit of 100,000,000 the counter grows into the status line; back at the
// default, the status line has its room again.
TEST_F(TextFitTest, TheCounterHoldsTheLargestCountTheStatusLineGivingWay) {
  auto* status = t.Find<QLineEdit>("Text4");
  auto* counter = t.Find<QLineEdit>("Text2");
  const QRect status_at_start = status->geometry();
  t.window.CounterFit(100000000);
  ExpectFits("Text2", {kLargestCounter, "#1 / 100000000"});
  EXPECT_EQ(status->geometry().topLeft(), status_at_start.topLeft());
  EXPECT_LT(status->geometry().right(), counter->geometry().left());
  EXPECT_LT(counter->geometry().right(), t.Find("HScroll1")->geometry().left() - 1);
  t.window.CounterFit(32767);
  EXPECT_EQ(status->geometry(), status_at_start);
}

TEST_F(TextFitTest, GrownBoxesAndMovedLabelsTakeOnlyRoomNoOtherWidgetUses) {
  // A value box may reach over the unit label of a parameter without unit, which is never
  // written; the counter into what the status line gave up.
  t.window.CounterFit(100000000);
  std::vector<std::string> names = {"Text2", "Text4"};
  for (int k = 0; k < kParameterCount; ++k) {
    names.push_back("Text1_" + std::to_string(k));
    if (!kParameters[k].unit.empty()) names.push_back("Label1_" + std::to_string(k));
  }
  const auto place = [&](QWidget* w) {
    return QRect(w->mapTo(&t.window, QPoint(0, 0)), w->size());
  };
  for (const std::string& name : names) {
    QWidget* widget = t.Find(name.c_str());
    for (QWidget* other : t.Find("FormClient")->findChildren<QWidget*>()) {
      if (other == widget || !other->isVisible() || other->objectName().isEmpty()) continue;
      if (other->isAncestorOf(widget) || widget->isAncestorOf(other)) continue;
      const QString theirs = other->objectName();
      if (theirs.startsWith("Label1_") && kParameters[theirs.mid(7).toInt()].unit.empty()) continue;
      // The grid's rows are 16 px apart, its boxes 19 px and its labels 17 px tall: everywhere
      // in it a widget's lower edge lies over the top of the row below.
      EXPECT_FALSE(
          place(widget).adjusted(0, 0, 0, -3).intersects(place(other).adjusted(0, 0, 0, -3)))
          << name << " overlaps " << theirs.toStdString();
    }
  }
}

}  // namespace
}  // namespace zavaz3
