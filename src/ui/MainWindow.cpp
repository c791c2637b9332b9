// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MainWindow.h"

#include <QGuiApplication>
#include <QScreen>

#include "ui/ConfigLoad.h"
#include "ui/Twips.h"

namespace zavaz3 {

MainWindow::MainWindow(SessionState& state, QWidget* parent) : QMainWindow(parent), state_(state) {
  setObjectName("Form1");
  setWindowTitle("ZAVAZ-3 Telemetry Decoder (DA5RA)");
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
  setPalette(QPalette(QColor(240, 240, 240)));
  setAutoFillBackground(true);
  setFixedSize(Px(kFormClientWidth), Px(kFormClientHeight));
}

void MainWindow::ApplySettings(const StartupSettings& settings) {
  if (settings.image_path) state_.image_path = *settings.image_path;
}

void MainWindow::ShowCentred() {
  show();
  if (const QScreen* screen = this->screen()) {
    const QRect frame = frameGeometry();
    move(screen->availableGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
  }
}

}  // namespace zavaz3
