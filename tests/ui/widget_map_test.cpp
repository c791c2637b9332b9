// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WidgetMap.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QWindow>

#include <filesystem>
#include <map>
#include <string>

#include "support/QtWait.h"
#include "support/TempFolder.h"

namespace zavaz3::testing {
namespace {

// Twice as many device pixels as the toolkit's own: the map must give the X server's pixels.
QApplication& ScaledApp() {
  // The count and the argument array are static because QApplication keeps using them for as long
  // as it lives, and this one lives for the whole run.
  static int argc = 1;
  static char name[] = "widget_map_test";
  static char* argv[] = {name, nullptr};
  // A function-local static runs the lambda once, so QT_SCALE_FACTOR is set before the single
  // QApplication reads it at start, and every later call returns that same scaled application.
  static QApplication* app = [] {
    qputenv("QT_SCALE_FACTOR", "2");
    return new QApplication(argc, argv);
  }();
  return *app;
}

// One map line: place is the widget's rectangle in screen device pixels, keys holds the trailing
// key=value fields.
struct Line {
  QRect place;
  std::map<QString, QString> keys;
};

// The map's lines by "NAME CLASS".
std::map<QString, Line> Parse(const QString& text) {
  // Each line is tab-separated: name, class, x, y, width, height, then any number of key=value
  // fields, which are split at their first '='.
  std::map<QString, Line> lines;
  for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
    const QStringList f = line.split('\t');
    Line parsed{QRect(f[2].toInt(), f[3].toInt(), f[4].toInt(), f[5].toInt()), {}};
    for (qsizetype i = 6; i < f.size(); ++i) {
      const qsizetype eq = f[i].indexOf('=');
      parsed.keys[f[i].left(eq)] = f[i].mid(eq + 1);
    }
    // A second line with the same name and class would be dropped silently by emplace, so the test
    // fails on it instead.
    EXPECT_TRUE(lines.emplace(f[0] + ' ' + f[1], parsed).second) << "twice: " << line.toStdString();
  }
  return lines;
}

// Scales logical coordinates by the factor 2 set in ScaledApp; for example the point (60, 60) with
// size 120×24 becomes the rectangle at (120, 120) of size 240×48.
QRect Doubled(QPoint global, QSize size) {
  return {global * 2, size * 2};
}

// A window of a few named widgets at known places, some of them hidden.
struct Form {
  QApplication& app = ScaledApp();  // first: every widget needs it
  QWidget window;
  // The tab and the backslash show the map's escaping: the test expects the text written as
  // a\tb\\c.
  QLineEdit* name = new QLineEdit("a\tb\\c", &window);
  QCheckBox* bars = new QCheckBox("Bars", &window);
  QLabel* hidden = new QLabel("not shown", &window);
  QWidget* box = new QWidget(&window);
  QLabel* inside = new QLabel("in a hidden box", box);
  // Children are counted in creation order, so this unnamed label is QLabel#1 and the next one
  // QLabel#2; the named labels do not take part in that count.
  QLabel* unnamed_hidden = new QLabel("first", &window);
  QLabel* unnamed = new QLabel("two\nlines", &window);
  QScrollBar* bar = new QScrollBar(Qt::Horizontal, &window);

  Form() {
    window.setObjectName("Form");
    window.setWindowTitle("A form");
    name->setObjectName("Name");
    bars->setObjectName("Bars");
    hidden->setObjectName("Hidden");
    box->setObjectName("Box");
    inside->setObjectName("Inside");
    name->setGeometry(10, 20, 120, 24);
    bars->setGeometry(10, 50, 80, 20);
    bars->setChecked(true);
    unnamed->setGeometry(10, 80, 100, 40);
    bar->setObjectName("Bar");
    bar->setGeometry(10, 130, 200, 20);
    bar->setRange(1, 100);
    bar->setValue(50);
    // The tests compare against mapToGlobal rather than these numbers, so they hold wherever the
    // platform really puts the window.
    window.setGeometry(50, 40, 300, 200);
    window.show();
    // These are hidden only after show, so the map must leave out widgets hidden on a shown
    // window; hiding Box hides Inside with it.
    hidden->hide();
    box->hide();
    unnamed_hidden->hide();
    // The window must be exposed before the map is read, as the test expects its exposed key to be
    // 1.
    EXPECT_TRUE(WaitFor([&] { return window.windowHandle()->isExposed(); }));
  }
};

TEST(WidgetMap, ShownWidgetsWithTheirScreenPixelsAndWhatTheyShow) {
  Form f;
  const auto lines = Parse(WidgetMapText());

  ASSERT_TRUE(lines.count("Form QWidget"));
  EXPECT_EQ(lines.at("Form QWidget").place, Doubled(f.window.mapToGlobal(QPoint()), {300, 200}));
  EXPECT_EQ(lines.at("Form QWidget").keys.at("title"), "A form");
  EXPECT_EQ(lines.at("Form QWidget").keys.at("exposed"), "1");

  ASSERT_TRUE(lines.count("Name QLineEdit"));
  EXPECT_EQ(lines.at("Name QLineEdit").place,
            Doubled(f.window.mapToGlobal(QPoint(10, 20)), {120, 24}));
  EXPECT_EQ(lines.at("Name QLineEdit").keys.at("text"), "a\\tb\\\\c");
  EXPECT_EQ(lines.at("Name QLineEdit").keys.count("exposed"), 0u);  // windows only
  ASSERT_TRUE(lines.count("Bars QCheckBox"));
  EXPECT_EQ(lines.at("Bars QCheckBox").keys.at("text"), "Bars");
  EXPECT_EQ(lines.at("Bars QCheckBox").keys.at("checked"), "1");

  // Unnamed: counted among the unnamed siblings of its class, the hidden one included.
  ASSERT_TRUE(lines.count("Form/QLabel#2 QLabel"));
  EXPECT_EQ(lines.at("Form/QLabel#2 QLabel").place,
            Doubled(f.window.mapToGlobal(QPoint(10, 80)), {100, 40}));
  EXPECT_EQ(lines.at("Form/QLabel#2 QLabel").keys.at("text"), "two\\nlines");

  ASSERT_TRUE(lines.count("Bar QScrollBar"));
  const Line& bar = lines.at("Bar QScrollBar");
  EXPECT_EQ(bar.keys.at("value"), "50");
  EXPECT_EQ(bar.keys.at("minimum"), "1");
  EXPECT_EQ(bar.keys.at("maximum"), "100");
  // The thumb is four comma-separated numbers, x, y, width and height, in the same device pixels
  // as the bar's place.
  const QStringList thumb = bar.keys.at("thumb").split(',');
  ASSERT_EQ(thumb.size(), 4);
  const QRect thumb_place(thumb[0].toInt(), thumb[1].toInt(), thumb[2].toInt(), thumb[3].toInt());
  EXPECT_TRUE(bar.place.contains(thumb_place)) << bar.keys.at("thumb").toStdString();
  // Halfway along the range, the thumb stands about the middle of the bar.
  EXPECT_NEAR(thumb_place.center().x(), bar.place.center().x(), bar.place.width() / 10);

  // Neither hidden widgets nor the children of a hidden one appear, and the hidden unnamed label
  // still takes the number 1.
  for (const char* absent :
       {"Hidden QLabel", "Box QWidget", "Inside QLabel", "Form/QLabel#1 QLabel"}) {
    EXPECT_EQ(lines.count(absent), 0u) << absent;
  }

  // Once the window is hidden, its children leave the map too.
  f.window.hide();
  EXPECT_EQ(Parse(WidgetMapText()).count("Name QLineEdit"), 0u);
}

TEST(WidgetMap, MenusAndTheMenuBarListTheirNamedActions) {
  ScaledApp();
  QMainWindow window;
  window.setObjectName("Main");
  QMenu* file = window.menuBar()->addMenu("File");
  file->setObjectName("MnuFile");
  QAction* open = file->addAction("Open");
  open->setObjectName("MnuOpen");
  file->addAction("Unnamed");
  file->addSeparator();
  QAction* bars = file->addAction("Bars");
  bars->setObjectName("MnuBars");
  bars->setCheckable(true);
  bars->setEnabled(false);
  QAction* info = window.menuBar()->addAction("Info");
  info->setObjectName("MnuInfo");
  window.setGeometry(40, 30, 400, 300);
  window.show();
  ASSERT_TRUE(WaitFor([&] { return window.isVisible(); }));
  // The menu must be open for its QMenu line and its actions to be listed; the wait covers the
  // popup becoming visible.
  file->popup(window.mapToGlobal(QPoint(20, 40)));
  ASSERT_TRUE(WaitFor([&] { return file->isVisible(); }));

  const auto lines = Parse(WidgetMapText());
  QMenuBar* menu_bar = window.menuBar();
  const auto on_bar = [&](QAction* a) {
    const QRect r = menu_bar->actionGeometry(a);
    return Doubled(menu_bar->mapToGlobal(r.topLeft()), r.size());
  };
  // Menu items are placed relative to the open menu, bar items relative to the menu bar, each
  // mapped to the screen and doubled.
  const auto in_menu = [&](QAction* a) {
    const QRect r = file->actionGeometry(a);
    return Doubled(file->mapToGlobal(r.topLeft()), r.size());
  };
  ASSERT_TRUE(lines.count("MnuFile QAction"));  // the bar item, named after its menu
  EXPECT_EQ(lines.at("MnuFile QAction").place, on_bar(file->menuAction()));
  EXPECT_EQ(lines.at("MnuFile QAction").keys.at("text"), "File");
  ASSERT_TRUE(lines.count("MnuInfo QAction"));
  EXPECT_EQ(lines.at("MnuInfo QAction").place, on_bar(info));

  ASSERT_TRUE(lines.count("MnuFile QMenu"));
  EXPECT_EQ(lines.at("MnuFile QMenu").place, Doubled(file->mapToGlobal(QPoint()), file->size()));
  ASSERT_TRUE(lines.count("MnuOpen QAction"));
  EXPECT_EQ(lines.at("MnuOpen QAction").place, in_menu(open));
  ASSERT_TRUE(lines.count("MnuBars QAction"));
  EXPECT_EQ(lines.at("MnuBars QAction").place, in_menu(bars));
  EXPECT_EQ(lines.at("MnuBars QAction").keys.at("checked"), "0");
  EXPECT_EQ(lines.at("MnuBars QAction").keys.at("disabled"), "1");
  int actions = 0;
  for (const auto& [key, line] : lines) actions += key.endsWith(" QAction");
  EXPECT_EQ(actions, 4);  // neither the unnamed action nor the separator

  // Closing the menu removes its items from the next map.
  file->hide();
  EXPECT_EQ(Parse(WidgetMapText()).count("MnuOpen QAction"), 0u);
}

// The inode tells the file apart from its contents: a file renamed over the path gives a new
// inode, while the same file left in place keeps it; 0 when stat fails.
ino_t Inode(const std::string& path) {
  struct stat s {};
  return ::stat(path.c_str(), &s) == 0 ? s.st_ino : 0;
}

TEST(WidgetMap, FileOnlyWhenTheVariableNamesOneAndRewrittenOnlyOnChange) {
  Form f;
  TempFolder folder;
  const std::string path = folder.File("map.txt");

  // Both an unset and an empty variable give no map.
  qunsetenv("ZAVAZ3_WIDGET_MAP");
  EXPECT_EQ(WidgetMap::FromEnvironment(), nullptr);
  qputenv("ZAVAZ3_WIDGET_MAP", "");
  EXPECT_EQ(WidgetMap::FromEnvironment(), nullptr);

  qputenv("ZAVAZ3_WIDGET_MAP", QByteArray::fromStdString(path));
  const std::unique_ptr<WidgetMap> map = WidgetMap::FromEnvironment();
  // Unset at once; the test then relies on the map keeping the path it has already read.
  qunsetenv("ZAVAZ3_WIDGET_MAP");
  ASSERT_NE(map, nullptr);
  // Written by its own timer, without being asked.
  ASSERT_TRUE(WaitFor([&] { return TempFolder::Read(path).find("Name\t") != std::string::npos; }));
  // The file holds exactly the text WidgetMapText gives at that moment.
  EXPECT_EQ(TempFolder::Read(path), WidgetMapText().toStdString());

  // Every write is a new file renamed over the old one; nothing changed, nothing written.
  const ino_t first = Inode(path);
  // Refresh succeeds even when it has nothing to write, and the same inode shows the file was left
  // alone.
  ASSERT_TRUE(map->Refresh());
  EXPECT_EQ(Inode(path), first);

  // A changed text makes the next Refresh write, and the file at the path is then a different one
  // carrying the new text.
  f.name->setText("changed");
  ASSERT_TRUE(map->Refresh());
  EXPECT_NE(Inode(path), first);
  EXPECT_NE(TempFolder::Read(path).find("text=changed"), std::string::npos);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                          std::filesystem::directory_iterator()),
            1);  // no temporary file left beside it
}

}  // namespace
}  // namespace zavaz3::testing
