// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include "core/SessionState.h"
#include "ui/ConfigLoad.h"
#include "ui/MainWindow.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  zavaz3::SessionState state;
  const QString folder = QCoreApplication::applicationDirPath();
  state.image_path = QDir::toNativeSeparators(folder + "/").toStdString();

  zavaz3::MainWindow window(state);
  const std::string config_path =
      QDir::toNativeSeparators(folder + "/" + QString::fromLatin1(zavaz3::kConfigFileName))
          .toStdString();
  const zavaz3::ConfigResult config = zavaz3::ConfigLoad(config_path);
  if (config.error) {
    QMessageBox::critical(nullptr, "ZAVAZ-3 Telemetry Decoder",
                          QString::fromLocal8Bit(config.error->Message(config_path)));
    return 1;
  }
  window.ApplySettings(config.settings);
  window.ShowCentred();
  return app.exec();
}
