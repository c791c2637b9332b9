// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include "config/ConfigLoad.h"
#include "core/ProgramInfo.h"
#include "core/SessionState.h"
#include "ui/MainWindow.h"
#include "ui/TextCodec.h"

// The window program. It takes no command-line arguments; conf.ini beside it is its only input.
int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  zavaz3::SessionState state;
  const QString folder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/");

  zavaz3::MainWindow window(state);
  state.image_path = zavaz3::PathBytes(folder);
  const std::string config_path =
      zavaz3::PathBytes(folder + QString::fromLatin1(zavaz3::kConfigFileName));
  const zavaz3::ConfigResult config = zavaz3::ConfigLoad(config_path);
  if (config.error) {
    QMessageBox::critical(nullptr, QString::fromLatin1(zavaz3::kProgramTitle),
                          zavaz3::LocalText(config.error->Message(config_path)));
    return 1;
  }
  window.ApplySettings(config.settings);
  window.ShowCentred();
  return app.exec();
}
