// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QMessageBox>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "config/ConfigLoad.h"
#include "config/FilePlaces.h"
#include "core/ProgramInfo.h"
#include "core/SessionState.h"
#include "ui/MainWindow.h"
#include "ui/TextCodec.h"
#include "ui/WindowHooks.h"

namespace {

int ConfigFailed(const std::string& message) {
  QMessageBox::critical(nullptr, QString::fromLatin1(zavaz3::kProgramTitle),
                        zavaz3::LocalText(message));
  return 1;
}

}  // namespace

// The window program. It takes no command-line arguments; conf.ini is its only input: beside
// the program, or for an installed copy in the user's or the system's configuration folder.
int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  zavaz3::SessionState state;
  const std::filesystem::path program_folder(
      QCoreApplication::applicationDirPath().toStdU16String());
  const zavaz3::FilePlaces places = zavaz3::FilePlacesFor(
      zavaz3::FilePlaceInputsHere(program_folder, ZAVAZ3_SYSTEM_CONFIG_FOLDER));

  const std::optional<std::filesystem::path> config_path = zavaz3::ConfigFileFound(places);
  if (!config_path) {
    const zavaz3::ConfigError missing{zavaz3::ConfigFailure::FileNotFound, 0};
    return ConfigFailed(missing.Message(zavaz3::ConfigCandidatesText(places)));
  }
  const std::string config_bytes =
      zavaz3::PathBytes(QString::fromStdU16String(config_path->u16string()));
  const zavaz3::ConfigResult config = zavaz3::ConfigLoad(config_bytes);
  if (config.error) return ConfigFailed(config.error->Message(config_bytes));

  zavaz3::MainWindow window(state);
  window.UseFileFolder(places.data_folder);
  window.ApplySettings(config.settings);
  if (!places.portable) {
    std::error_code ec;
    std::filesystem::create_directories(places.data_folder, ec);
    std::string where = "Pictures, captures and snapshots go to ";
    where.append(zavaz3::PathBytes(QString::fromStdU16String(places.data_folder.u16string())));
    window.RunCommand([&] { window.Hooks().StatusSet(where); });
  }
  window.ShowCentred();
  return app.exec();
}
