// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QLabel;

namespace zavaz3 {

inline constexpr const char* kVersionLine = "Version 0.2    (22 Aug 2022)";

// Info: the about box. Modeless; the main window keeps one at most and brings it to the front.
class InfoBox : public QDialog {
  Q_OBJECT

 public:
  explicit InfoBox(QWidget* owner);

 private:
  QLabel* AddLabel(const QString& text, int left, int top, int width, int height);
};

}  // namespace zavaz3
