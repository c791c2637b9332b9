// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractScrollArea>

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/monitor/MonitorLines.h"

namespace zavaz3 {

// The frame monitor: a read-only view of many lines that draws only those in view, so that a
// load of millions of frames costs a copy of their lines and no layout. It scrolls a line at a
// time, as a text box does, keeps its place when the oldest lines give way, and lets the user
// select with the mouse (a double click takes a word), select all and copy (keys and the
// context menu).
class MonitorView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit MonitorView(int line_limit, QWidget* parent = nullptr);

  // Appended lines show once Sync runs: appending costs a copy of the bytes.
  void Append(std::string_view text) {
    lines_.Append(text);
    appended_ = true;
  }
  void Clear();
  // Shows what was appended since the last call: fits the scroll bars and draws the lines again.
  void Sync();

  const MonitorLines& Lines() const { return lines_; }
  // The selected text, its lines ended by LF, as it goes to the clipboard.
  QString SelectedText() const;
  void SelectAll();
  void Copy() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // A place in the text: a line counted from the first since the last Clear, and a column.
  struct Spot {
    std::int64_t line = 0;
    int column = 0;
    auto operator<=>(const Spot&) const = default;
  };

  void Refit();
  static int TopSpace(int top_line);
  int LineHeight() const;
  int ColumnX(std::string_view line, int column) const;
  Spot SpotAt(QPoint pos) const;
  QString LineText(std::int64_t number) const;
  bool HasSelection() const { return anchor_ != head_; }
  void PlaceSelectionOnX11() const;

  MonitorLines lines_;
  Spot anchor_;
  Spot head_;
  bool selecting_ = false;
  bool appended_ = false;
};

}  // namespace zavaz3
