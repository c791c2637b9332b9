// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/monitor/MonitorView.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>

#include <string>

#include "ui/WindowTestKit.h"
#include "ui/toolkit/FontMatch.h"

namespace zavaz3::testing {
namespace {

constexpr QSize kSize(360, 200);

// Lines of the monitor's kind, of three lengths, the longest wider than the view.
std::string Lines(int count) {
  std::string text;
  for (int n = 0; n < count; ++n) {
    text += "2024-03-10 00:" + std::to_string(10 + n % 50) + " | C0 " +
            std::string(std::size_t(n % 3) * 25, 'F') + "\r\n";
  }
  return text;
}

template <typename View>
void Prepare(View& view) {
  view.setFont(MonoFont(8.25));
  view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  view.resize(kSize);
  view.show();
}

// The monitor took the place of a text box: at every place it scrolls to it draws the same
// pixels, and its scroll bars take the same ranges and steps.
TEST(MonitorView, DrawsAndScrollsAsATextBoxWithTheSameLines) {
  App();
  QPlainTextEdit box;
  box.setLineWrapMode(QPlainTextEdit::NoWrap);
  box.setMaximumBlockCount(40);
  Prepare(box);
  MonitorView view(40);
  Prepare(view);
  const std::string text = Lines(55);  // the first 16 give way
  QTextCursor(box.document()).insertText(QString::fromLatin1(text.data(), qsizetype(text.size())));
  view.Append(text);
  view.Sync();
  QCoreApplication::processEvents();

  const struct {
    int line;
    int x;
  } places[] = {{0, 0}, {3, 0}, {7, 45}, {1000, 1000}};
  for (const auto& place : places) {
    SCOPED_TRACE(std::to_string(place.line) + " " + std::to_string(place.x));
    for (QAbstractScrollArea* area :
         {static_cast<QAbstractScrollArea*>(&box), static_cast<QAbstractScrollArea*>(&view)}) {
      area->verticalScrollBar()->setValue(place.line);
      area->horizontalScrollBar()->setValue(place.x);
    }
    for (auto bar :
         {&QAbstractScrollArea::verticalScrollBar, &QAbstractScrollArea::horizontalScrollBar}) {
      EXPECT_EQ((view.*bar)()->value(), (box.*bar)()->value());
      EXPECT_EQ((view.*bar)()->maximum(), (box.*bar)()->maximum());
      EXPECT_EQ((view.*bar)()->pageStep(), (box.*bar)()->pageStep());
      EXPECT_EQ((view.*bar)()->singleStep(), (box.*bar)()->singleStep());
    }
    EXPECT_TRUE(view.viewport()->grab().toImage() == box.viewport()->grab().toImage());
  }
}

class MonitorViewInput : public ::testing::Test {
 protected:
  MonitorViewInput() : view(250) {
    App();
    Prepare(view);
    view.Append("first line\r\nsecond line\r\nthird\r\n");
    view.Sync();
    QCoreApplication::processEvents();
  }

  // The point over the left half of a column of a line in view; a text box keeps 4 pixels left
  // of its lines and above its first line.
  QPoint At(int line, int column) const {
    const QFontMetricsF metrics(view.font());
    const int above = view.verticalScrollBar()->value() == 0 ? 4 : 0;
    return QPointF(4 + (column + 0.25) * metrics.horizontalAdvance('0'),
                   above + (line + 0.5) * metrics.height())
        .toPoint();
  }
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
             Qt::KeyboardModifiers keys = Qt::NoModifier) {
    QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), Qt::LeftButton, buttons, keys);
    QApplication::sendEvent(view.viewport(), &event);
  }
  void Drag(QPoint from, QPoint to) {
    Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    Mouse(QEvent::MouseMove, to, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
  }

  MonitorView view;
};

TEST_F(MonitorViewInput, SelectsWithTheMouseAndCopiesWithLfLineEnds) {
  const struct {
    const char* name;
    QPoint from, to;
    QString selected;
  } drags[] = {
      {"within a line", At(0, 6), At(0, 10), "line"},
      {"backwards", At(0, 10), At(0, 6), "line"},
      {"over lines", At(0, 6), At(2, 3), "line\nsecond line\nthi"},
      {"below the last line", At(2, 2), At(9, 0), "ird\n"},
      {"past a line's end", At(1, 7), At(1, 40), "line"},
  };
  for (const auto& drag : drags) {
    SCOPED_TRACE(drag.name);
    Drag(drag.from, drag.to);
    EXPECT_EQ(view.SelectedText(), drag.selected);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), drag.selected);
  }
  Drag(At(0, 6), At(0, 8));
  Mouse(QEvent::MouseButtonPress, At(1, 6), Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(view.SelectedText(), "line\nsecond") << "Shift and a click move the selection's end";
}

TEST_F(MonitorViewInput, DoubleClickTakesAWordAndSelectAllTakesEveryLine) {
  Mouse(QEvent::MouseButtonDblClick, At(1, 9), Qt::LeftButton);
  EXPECT_EQ(view.SelectedText(), "line");
  QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(view.SelectedText(), "first line\nsecond line\nthird\n");
}

// Lines that give way leave the selection; the view stays on the same line number, as a text box
// does.
TEST_F(MonitorViewInput, LinesThatGiveWayLeaveTheSelectionAndTheViewsPlace) {
  view.Append(Lines(240));
  view.Sync();
  view.verticalScrollBar()->setValue(5);
  Drag(At(0, 0), At(2, 4));
  const QString before = view.SelectedText();
  EXPECT_EQ(before.count('\n'), 2);
  view.Append(Lines(13));  // lines 0 to 6 give way: the first two selected go, the third stays
  view.Sync();
  EXPECT_EQ(view.verticalScrollBar()->value(), 5);
  EXPECT_EQ(view.SelectedText(), before.section('\n', 2));
  view.Append(Lines(10));
  view.Sync();
  EXPECT_EQ(view.SelectedText(), "");

  view.Clear();
  EXPECT_EQ(view.verticalScrollBar()->value(), 0);
  EXPECT_EQ(view.verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(view.Lines().Text(), "");
}

}  // namespace
}  // namespace zavaz3::testing
