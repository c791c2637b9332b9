// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "config/ConfigLoad.h"
#include "config/FilePlaces.h"
#include "core/ProgramInfo.h"
#include "core/SessionState.h"
#include "limits/Limits.h"
#include "ui/MainWindow.h"
#include "ui/WidgetMap.h"
#include "ui/WindowHooks.h"
#include "ui/live/LiveReception.h"
#include "ui/toolkit/FontMatch.h"
#include "ui/toolkit/TextCodec.h"

namespace {

int ConfigFailed(const std::string& message) {
  QMessageBox::critical(nullptr, QString::fromLatin1(zavaz3::kProgramTitle),
                        zavaz3::LocalText(message));
  return 1;
}

constexpr char kUsage[] =
    "Usage: zavaz3-decoder [FILE...]\n"
    "Shows the ZAVAZ-3 telemetry window and opens the files given: KISS captures (.kss, or\n"
    "any file that begins with a KISS frame) and SatNOGS exports (.csv), as one load.\n"
    "  -h, --help     this text\n"
    "      --version  the version\n"
    "Settings come from conf.ini; see zavaz3-decoder(1).\n";

struct Arguments {
  QStringList files;
  std::optional<int> exit_status;  // set: the program ends here
};

// The files to open; "--" ends the options, so "--" then "-name" opens a file called -name.
Arguments ArgumentsRead(QStringList args) {
  Arguments result;
  args.removeFirst();
  bool options = true;
  for (const QString& arg : args) {
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "-h" || arg == "--help")) {
      std::fputs(kUsage, stdout);
      result.exit_status = 0;
      return result;
    } else if (options && arg == "--version") {
      std::printf("zavaz3-decoder %s\n", ZAVAZ3_VERSION);
      result.exit_status = 0;
      return result;
    } else if (options && arg.startsWith('-') && arg != "-") {
      std::fprintf(stderr, "zavaz3-decoder: unknown option %s\n%s", qPrintable(arg), kUsage);
      result.exit_status = 2;
      return result;
    } else {
      result.files << arg;
    }
  }
  return result;
}

}  // namespace

// The window program. conf.ini is read at start: beside the program, or for an installed copy
// in the user's or the system's configuration folder. Files named on the command line are
// opened once the window shows.
int main(int argc, char* argv[]) {
  QApplication app(argc, argv);  // takes Qt's own options, such as -platform, out of argv
  const Arguments arguments = ArgumentsRead(QCoreApplication::arguments());
  if (arguments.exit_status) return *arguments.exit_status;
  QApplication::setFont(zavaz3::WindowFont());  // a message before the window has it too
  // For scripts that drive the window: where its widgets are, when ZAVAZ3_WIDGET_MAP asks.
  const std::unique_ptr<zavaz3::WidgetMap> widget_map = zavaz3::WidgetMap::FromEnvironment();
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
  std::string status;
  // Sharing and the DB download: the token and certificates as OpenSSL's tools take them.
  const char* token = std::getenv("SATNOGS_DB_TOKEN");
  const char* extra_ca = std::getenv("SSL_CERT_FILE");
  window.Live().SetSharing(config.settings.station, ZAVAZ3_VERSION, extra_ca ? extra_ca : "");
  // Records to InfluxDB: the token as `zavaz3 live` takes it without --influx-token-file.
  const char* influx_token = std::getenv("INFLUX_TOKEN");
  window.Live().SetInflux(config.settings.influx_url.value_or(""), influx_token ? influx_token : "",
                          ZAVAZ3_VERSION, extra_ca ? extra_ca : "");
  window.UseDbAccess({token ? token : "", config_path->parent_path() / "satnogs-db-token",
                      extra_ca ? extra_ca : "", config.settings.station.norad_id,
                      config.settings.station.db_url});
  if (!places.portable) {
    std::error_code ec;
    std::filesystem::create_directories(places.data_folder, ec);
    status = "Pictures, captures and snapshots go to ";
    status.append(zavaz3::PathBytes(QString::fromStdU16String(places.data_folder.u16string())));
  }
  // Limits: none found, nothing checked and nothing said; lines left out are told.
  if (const auto limits_path = zavaz3::ConfigFileFound(places, zavaz3::kLimitsFileName)) {
    zavaz3::LimitsParse limits = zavaz3::LimitsLoad(*limits_path);
    for (const zavaz3::LimitsError& error : limits.errors) {
      std::fprintf(stderr, "zavaz3-decoder: %s\n", error.Message().c_str());
      status.append(status.empty() ? "" : "; ").append(error.Message());
    }
    window.UseLimits(std::move(limits.table));
  }
  if (!status.empty()) window.RunCommand([&] { window.Hooks().StatusSet(status); });
  window.ShowCentred();
  if (!arguments.files.isEmpty()) {
    QTimer::singleShot(0, &window, [&window, &arguments] { window.OpenFiles(arguments.files); });
  }
  return app.exec();
}
