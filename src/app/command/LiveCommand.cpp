// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command/LiveCommand.h"

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "app/command/CommandApplication.h"
#include "app/command/CommandLimits.h"
#include "app/command/CommandPaths.h"
#include "app/command/FetchCommand.h"
#include "app/command/LiveRun.h"
#include "config/ConfigLoad.h"
#include "config/FilePlaces.h"
#include "http/InfluxUploader.h"
#include "http/SidsUploader.h"
#include "http/TelemetryPoller.h"
#include "influx/InfluxQueue.h"
#include "platform/KissSource.h"
#include "platform/LiveSignals.h"
#include "platform/SerialKissSource.h"
#include "platform/TcpKissClient.h"
#include "system/ServiceNotify.h"
#include "system/TokenFile.h"
#include "web/LiveFeed.h"
#include "web/WebRoutes.h"
#include "webserver/WebServer.h"

namespace fs = std::filesystem;

namespace zavaz3 {

namespace {

fs::path ProgramFolder() {
  return fs::path(QCoreApplication::applicationDirPath().toStdString());
}

// The link the options name: a TNC on a serial device, or a KISS server over TCP. Either can be
// made for any options that parse, so nothing is told here.
std::unique_ptr<KissSource> SourceFor(const LiveOptions& options) {
  if (!options.device.empty()) {
    auto serial = std::make_unique<SerialKissSource>();
    serial->SetDevice(QString::fromStdString(options.device), options.baud);
    return serial;
  }
  auto client = std::make_unique<TcpKissClient>();
  client->SetRemote(QString::fromStdString(options.host), options.port);
  return client;
}

// The export that the polls of SatNOGS DB keep in the capture folder.
fs::path DbExportPath(const LiveOptions& options, const fs::path& folder) {
  return folder / ("satnogs-db-" + std::to_string(options.db_norad) + ".csv");
}

// The polls of SatNOGS DB that the options ask for.
PollRequest DbPollRequest(const LiveOptions& options, const fs::path& folder, std::string token) {
  PollRequest request;
  request.fetch.file = DbExportPath(options, folder);
  request.fetch.norad = options.db_norad;
  if (!options.db_url.empty()) request.fetch.db_url = options.db_url;
  request.fetch.token = std::move(token);
  request.fetch.rewrite_unchanged = false;  // a poll mostly brings nothing new
  // OpenSSL's variable: certificates trusted besides the system's (a private server's).
  if (const char* extra_ca = std::getenv("SSL_CERT_FILE")) request.fetch.extra_ca_file = extra_ca;
  request.interval = options.poll;
  request.start = options.since;
  return request;
}

// The settings of conf.ini where one is found (none: the defaults); nothing, with the reason
// told, when it has a fault.
std::optional<StartupSettings> ConfigSettings(CommandIo& io) {
  const FilePlaces places =
      FilePlacesFor(FilePlaceInputsHere(ProgramFolder(), ZAVAZ3_SYSTEM_CONFIG_FOLDER));
  const std::optional<fs::path> path = ConfigFileFound(places);
  if (!path) return StartupSettings{};
  ConfigResult config = ConfigLoad(path->string());
  if (config.error) {
    io.err << "zavaz3: " << config.error->Message(path->string()) << "\n";
    return std::nullopt;
  }
  return std::move(config.settings);
}

// The station that shares: the settings of conf.ini (nothing: it has a fault, told), under those
// of the options. Nothing, with the reason told, when a setting is missing.
std::optional<StationSettings> SharingStation(const LiveOptions& options,
                                              const std::optional<StartupSettings>& settings,
                                              CommandIo& io) {
  if (!settings) return std::nullopt;
  const StationSettings station = StationOverridden(settings->station, options.station);
  const std::vector<std::string> missing = StationMissing(station);
  if (missing.empty()) return station;
  static constexpr std::pair<std::string_view, std::string_view> kWhere[] = {
      {"callsign", "--callsign or CALLSIGN"},
      {"latitude", "--latitude or LATITUDE"},
      {"longitude", "--longitude or LONGITUDE"},
      {"NORAD ID", "--norad or NORAD_ID"}};
  io.err << "zavaz3: --share needs the station's";
  for (std::size_t k = 0; k < missing.size(); ++k) {
    io.err << (k == 0 ? " " : ", ") << missing[k];
    for (const auto& [what, where] : kWhere) {
      if (what == missing[k]) io.err << " (" << where << " in conf.ini)";
    }
  }
  io.err << "\n";
  return std::nullopt;
}

// Where the station's page is served: --http, else conf.ini's HTTP; nothing for no page. A
// conf.ini with a fault, or an HTTP that is no address, is told and serves no page: receiving
// goes on as without.
std::optional<ListenAddress> PageAddress(const LiveOptions& options,
                                         const std::optional<StartupSettings>& settings,
                                         CommandIo& io) {
  if (options.http) return options.http;
  if (!settings || !settings->http || settings->http->empty()) return std::nullopt;
  std::optional<ListenAddress> address = ListenAddressParse(*settings->http);
  if (!address) {
    io.err << "zavaz3: conf.ini: HTTP=" << *settings->http
           << " is not [ADDR:]PORT; the station's page is not served\n";
  }
  return address;
}

// Where the records are posted: --influx, else conf.ini's INFLUX_URL; nothing for none. An
// INFLUX_URL that is no URL of the write API is told and nothing is posted: receiving goes on as
// without.
std::optional<std::string> InfluxUrl(const LiveOptions& options,
                                     const std::optional<StartupSettings>& settings,
                                     CommandIo& io) {
  if (!options.influx_url.empty()) return options.influx_url;
  if (!settings || !settings->influx_url || settings->influx_url->empty()) return std::nullopt;
  if (!InfluxUrlValid(*settings->influx_url)) {
    io.err << "zavaz3: conf.ini: INFLUX_URL=" << *settings->influx_url
           << " is not an http:// or https:// URL; nothing is posted to InfluxDB\n";
    return std::nullopt;
  }
  return settings->influx_url;
}

// Where the page's history comes from: the daily captures that a link's run writes into the
// folder, or the export that the polls of SatNOGS DB keep there.
HistorySource PageHistorySource(const LiveOptions& options, const fs::path& folder) {
  if (options.db_norad != 0) return HistorySource::Export(DbExportPath(options, folder));
  return HistorySource::Captures(folder);
}

// The station's page: the feed that the run fills, the answers, and the server on its threads.
struct StationPage {
  StationPage(const fs::path& folder, HistorySource source, const LimitsTable& limits,
              char decimal_separator)
      : feed(limits, decimal_separator, static_cast<std::uint64_t>(NowMs())),
        history({std::move(source)}),
        routes(feed, &history, NowMs, folder / "image.jpg"),
        server(routes, feed) {}

  static std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  LiveFeed feed;
  CaptureHistoryPages history;
  WebRoutes routes;
  WebServer server;
};

}  // namespace

int RunLiveCommand(std::span<const std::string> args, CommandIo& io) {
  return RunLiveCommand(args, io, FetchClocks{});
}

int RunLiveCommand(std::span<const std::string> args, CommandIo& io, const FetchClocks& clocks) {
  const LiveOptionsParse parse = LiveOptionsParsed(args);
  if (!parse.error.empty()) return UsageError(io, parse.error);
  const LiveOptions& options = parse.options;
  const NamedOutput outputs[] = {{"--csv", options.csv_path},
                                 {"--monitor", options.monitor_path},
                                 {"--alarms", options.alarms_path}};
  std::vector<std::string> inputs;  // no output may write over the limits file
  if (!options.limits_path.empty()) inputs.push_back(options.limits_path);
  if (const auto clash = OutputsClash(outputs, inputs)) return UsageError(io, *clash);
  std::optional<std::string> token;
  if (options.db_norad != 0) {
    std::string why;
    if (!(token = DbTokenRead(options.token_file, why))) {
      io.err << "zavaz3: " << why << "\n";
      return kExitUsage;
    }
  }
  // First: the program's folder, where conf.ini is looked for, comes from it.
  const std::unique_ptr<QCoreApplication> app = CommandApplication();
  // conf.ini, read once when something of it is needed, and a fault told once.
  const bool config_needed = options.share || !options.http || options.influx_url.empty();
  const std::optional<StartupSettings> settings =
      config_needed ? ConfigSettings(io) : StartupSettings{};
  const std::optional<ListenAddress> http = PageAddress(options, settings, io);
  const std::optional<std::string> influx_url = InfluxUrl(options, settings, io);
  if (!influx_url && !options.influx_token_file.empty()) {
    return UsageError(io, "--influx-token-file goes with --influx (or INFLUX_URL in conf.ini)");
  }
  // The limits, where they are found, for the page and for InfluxDB's alarm points too.
  const bool alarms_wanted = !options.alarms_path.empty() || !options.on_alarm.empty() ||
                             http.has_value() || influx_url.has_value();
  CommandLimits limits = CommandLimitsLoad(options.limits_path, alarms_wanted, io);
  if (limits.unreadable) return kExitFileFailed;

  const fs::path folder =
      fs::absolute(options.capture_dir.empty()
                       ? FilePlacesFor(FilePlaceInputsHere(ProgramFolder(), {})).data_folder
                       : fs::path(options.capture_dir));
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder)) {
    io.err << "zavaz3: cannot use capture folder " << folder.string() << ": "
           << (ec ? ec.message() : "not a folder") << "\n";
    return kExitFileFailed;
  }
  std::unique_ptr<SidsUploader> uploader;
  if (options.share) {
    const std::optional<StationSettings> station = SharingStation(options, settings, io);
    if (!station) return kExitUsage;
    // OpenSSL's variable: certificates trusted besides the system's (a private server's).
    const char* extra_ca = std::getenv("SSL_CERT_FILE");
    uploader = std::make_unique<SidsUploader>(folder, *station, ZAVAZ3_VERSION,
                                              extra_ca != nullptr ? extra_ca : "");
    if (const auto failure = uploader->Open()) {
      io.err << "zavaz3: " << *failure << "\n";
      return kExitFileFailed;
    }
    if (options.verbose) {
      io.err << "zavaz3: sharing with " << station->sids_url << "; " << uploader->Status().depth
             << " frames queued in " << uploader->QueuePath() << "\n";
    }
  }
  std::unique_ptr<InfluxUploader> influx;
  if (influx_url) {
    std::string why;
    const std::optional<std::string> influx_token =
        TokenRead(options.influx_token_file, "INFLUX_TOKEN", why);
    if (!influx_token) {
      io.err << "zavaz3: " << why << "\n";
      return kExitUsage;
    }
    const char* extra_ca = std::getenv("SSL_CERT_FILE");
    influx = std::make_unique<InfluxUploader>(folder, *influx_url, *influx_token, ZAVAZ3_VERSION,
                                              extra_ca != nullptr ? extra_ca : "");
    if (const auto failure = influx->Open()) {
      io.err << "zavaz3: " << *failure << "\n";
      return kExitFileFailed;
    }
    if (options.verbose) {
      io.err << "zavaz3: posting to InfluxDB at " << influx->UrlShown() << "; "
             << influx->Status().depth << " records queued in " << influx->QueuePath() << "\n";
    }
  }
  std::unique_ptr<KissSource> source;
  std::unique_ptr<TelemetryPoller> poller;
  std::optional<LiveRun> run_made;
  if (options.db_norad != 0) {
    poller = std::make_unique<TelemetryPoller>(DbPollRequest(options, folder, *token), clocks);
    run_made.emplace(io, options, *poller);
  } else {
    source = SourceFor(options);
    run_made.emplace(io, options, folder, *source, uploader.get());
  }
  LiveRun& run = *run_made;
  std::optional<StationPage> page;
  if (http) {
    page.emplace(folder, PageHistorySource(options, folder), limits.table, io.decimal_separator);
    if (const auto failure = page->server.Start(http->address, http->port)) {
      io.err << "zavaz3: --http: " << *failure << "\n";
      return kExitFileFailed;
    }
    io.err << "zavaz3: the station's page is at " << page->server.Url() << "\n";
  }
  if (alarms_wanted) run.AlarmsUse(std::move(limits.table));
  if (page) run.FeedUse(page->feed);
  if (influx) run.InfluxUse(*influx);
  if (!run.Open()) return kExitFileFailed;
  // Under systemd (Type=notify) the service manager's socket; elsewhere nothing is sent.
  const char* notify_socket = std::getenv("NOTIFY_SOCKET");
  ServiceNotifySocket manager(notify_socket != nullptr ? notify_socket : "");
  ServiceNotifier notifier([&manager](std::string_view message) { return manager.Send(message); },
                           io.err);
  if (manager.Listened()) {
    run.ServiceTell(notifier,
                    WatchdogInterval(std::getenv("WATCHDOG_USEC"), std::getenv("WATCHDOG_PID"),
                                     static_cast<long>(QCoreApplication::applicationPid())));
  }
  LiveSignals watched([&run] { run.Stop(); }, [&run] { run.Reopen(); });
  if (const std::optional<std::string>& failure = watched.Failure()) {
    io.err << "zavaz3: cannot watch for signals: " << *failure << "\n";
    return kExitFileFailed;
  }
  return run.Run();
}

}  // namespace zavaz3
