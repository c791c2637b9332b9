// SPDX-License-Identifier: GPL-3.0-or-later
// What a user meets around the panel: the status line keeps a long path's file name, a snapshot
// never writes over an earlier one, Tab follows the screen, and nothing looks chosen before a load.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "WindowTestKit.h"
#include "core/Parameters.h"
#include "ui/ParameterPanel.h"
#include "ui/WindowHooks.h"

namespace zavaz3::testing {
namespace {

struct StatusCase {
  const char* name;
  std::string text;
  bool shortened;
};

TEST(StatusLine, ShortensInTheMiddleAndHoldsTheWholeTextInItsTip) {
  const std::string deep = "/home/operator/" + std::string(40, 'f') + "/" + std::string(40, 'g');
  const std::vector<StatusCase> cases = {
      {"short", "/tmp/a.kss could not be read: No such file", false},
      {"long folder", deep + "/2024-03-10.csv has been written", true},
      {"long folder, long reason",
       deep + "/2024-03-10.kss could not be read: " + std::string(60, 'r') + " end", true},
  };
  WindowUnderTest t;
  auto* line = t.Find<QLineEdit>("Text4");
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    t.window.Hooks().StatusSet(c.text);
    const QString whole = QString::fromStdString(c.text);
    const QString shown = line->text();
    EXPECT_EQ(line->toolTip(), whole);
    EXPECT_LT(line->fontMetrics().horizontalAdvance(shown), line->width());
    if (!c.shortened) {
      EXPECT_EQ(shown, whole);
      continue;
    }
    ASSERT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    const QStringList ends = shown.split(QChar(0x2026));
    EXPECT_TRUE(whole.startsWith(ends.front()) && whole.endsWith(ends.back()));
    EXPECT_TRUE(ends.front().startsWith("/home/operator/"));
    EXPECT_TRUE(ends.back().endsWith(" end") || ends.back().contains("2024-03-10.csv"))
        << "the end keeps the file name or what was said of it: " << ends.back().toStdString();
  }
}

// Snapshots of one capture with files already in the snapshot folder; the converter is not run,
// so each bitmap stays as it was written.
struct SnapshotCase {
  const char* name;
  std::vector<std::string> there;  // files in the folder before
  int snapshots;
  std::string last_bitmap;
};

TEST(SnapshotNumbering, ASecondSnapshotOfAFileGetsTheNextFreeNumber) {
  const std::vector<SnapshotCase> cases = {
      {"first", {}, 1, "day.bmp"},
      {"second and third", {}, 3, "day_3.bmp"},
      {"the PNG of an earlier one", {"day.png"}, 1, "day_2.bmp"},
      {"a gap is not filled past a taken name", {"day.png", "day_3.png"}, 2, "day_4.bmp"},
      {"a converted second one", {"day.png", "day_2.png"}, 1, "day_3.bmp"},
  };
  for (const SnapshotCase& c : cases) {
    SCOPED_TRACE(c.name);
    WindowUnderTest t;
    t.state.image_path = t.folder.Path().string() + "/";
    for (const std::string& name : c.there) t.folder.Write(name, "earlier " + name);
    t.Load({Frame(1)}, "day.kss");
    for (int n = 0; n < c.snapshots; ++n) t.Find<QAbstractButton>("Command1")->click();
    EXPECT_EQ(t.Find<QLineEdit>("Text4")->toolTip().toStdString(),
              t.folder.File(c.last_bitmap) + " saved");
    for (const std::string& name : c.there) {
      EXPECT_EQ(TempFolder::Read(t.folder.File(name)), "earlier " + name);
    }
  }
}

// From the TCP client's box down to the navigator, each stop no higher than the one before and,
// on the same height, not to its left; the value boxes are passed over.
TEST(TabOrder, FollowsTheScreenAndPassesOverTheValueBoxes) {
  WindowUnderTest t;
  t.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&t.window));
  QWidget* first = t.Find("Check5");
  first->setFocus(Qt::TabFocusReason);
  std::vector<QWidget*> stops{first};
  for (int n = 0; n < 40; ++n) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    if (QApplication::focusWidget() == first) break;
    stops.push_back(QApplication::focusWidget());
  }
  ASSERT_EQ(QApplication::focusWidget(), first) << "Tab comes round to the start";

  std::vector<std::string> names;
  for (QWidget* w : stops) names.push_back(w->objectName().toStdString());
  for (int k = 0; k < kParameterCount; ++k) {
    EXPECT_NE(std::find(names.begin(), names.end(), "Option1_" + std::to_string(k)), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "Text1_" + std::to_string(k)), names.end());
  }
  EXPECT_EQ(names.back(), "HScroll1");
  for (std::size_t i = 1; i < stops.size(); ++i) {
    const QPoint before = stops[i - 1]->mapToGlobal(QPoint());
    const QPoint after = stops[i]->mapToGlobal(QPoint());
    EXPECT_TRUE(after.y() > before.y() || (after.y() == before.y() && after.x() > before.x()))
        << names[i - 1] << " then " << names[i];
  }
}

TEST(Selectors, NoneLooksChosenBeforeTheFirstLoad) {
  WindowUnderTest t;
  for (int k = 0; k < kParameterCount; ++k) {
    EXPECT_FALSE(t.window.Panel().Selector(k)->isChecked()) << k;
  }
  t.Load({Frame(1), Frame(2)});
  // The first load charts the parameter it shows and no other, as when the first selector
  // stood chosen: Shift and the right button are asked once each.
  EXPECT_EQ(t.keys.asked.size(), 2u);
  EXPECT_EQ(t.window.Panel().ChartFrame()->title().toStdString(),
            std::string(kParameters[1].name) +
                (kParameters[1].unit.empty() ? std::string()
                                             : " (" + std::string(kParameters[1].unit) + ")"));
}

}  // namespace
}  // namespace zavaz3::testing
