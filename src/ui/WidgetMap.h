// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

class QWidget;

namespace zavaz3 {

// A map of the window on the screen for scripts that drive it with input events (xdotool under a
// virtual X server): one line per visible widget of every visible top-level window (main window,
// dialogs, message boxes, menus), tab-separated:
//
//   NAME  CLASS  X  Y  WIDTH  HEIGHT  [KEY=VALUE ...]
//
// in screen pixels, the device pixel ratio applied, as the X server counts them. NAME is the
// object name; an unnamed widget gets a path, "Info/QLabel#2" for the second unnamed label
// under the widget named Info. A visible menu or menu bar adds a line of class QAction for each
// named action (a menu bar item takes its menu's name). What a script checks is in the keys:
// text (tip: the whole text of a line that shows it shortened), checked, title,
// value/minimum/maximum and thumb (the slider as X,Y,WIDTH,HEIGHT) of a scroll bar, current (tab),
// legend (the chart's series, "|" between them), focus=1, disabled=1, and for a window title,
// active=1 and exposed=1 (on the screen, so that clicks reach it). Values escape backslash, tab and
// line ends as \\, \t, \n, \r.
QString WidgetMapText();

// Writes WidgetMapText() to a file a few times a second, only when it changed, through a
// temporary file renamed over it, so a reader never sees half a map.
class WidgetMap : public QObject {
  Q_OBJECT

 public:
  // The map named by ZAVAZ3_WIDGET_MAP; nothing (no timer, no file) when it is unset or empty.
  static std::unique_ptr<WidgetMap> FromEnvironment();

  explicit WidgetMap(QString path, QObject* parent = nullptr);

  // Writes the map now if it differs from the one last written; false when that failed.
  bool Refresh();

 private:
  QString path_;
  std::optional<QString> written_;
  QTimer timer_;
};

}  // namespace zavaz3
