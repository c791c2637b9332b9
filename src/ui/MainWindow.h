// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>

#include "core/SessionState.h"

namespace zavaz3 {

struct StartupSettings;

// Form1: the one window; it owns nothing of the session but shows it.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  MainWindow(SessionState& state, QWidget* parent = nullptr);

  void ApplySettings(const StartupSettings& settings);
  void ShowCentred();

 private:
  SessionState& state_;
};

}  // namespace zavaz3
