// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command/LiveCommand.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "app/command/CommandPaths.h"
#include "app/command/TerminalHooks.h"
#include "core/Clock.h"
#include "core/SessionState.h"
#include "output/Exports.h"
#include "output/OutputFile.h"
#include "platform/TcpKissClient.h"
#include "sources/LiveClient.h"

namespace fs = std::filesystem;

namespace zavaz3 {

namespace {

std::string ErrnoText(int error) {
  return std::generic_category().message(error);
}

bool PortParsed(std::string_view text, int& port) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  return ec == std::errc{} && end == text.data() + text.size() && port >= 1 && port <= 65535;
}

// "host:port" or "[v6 address]:port".
bool EndpointParsed(std::string_view text, LiveOptions& options) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  options.host = host;
  return !host.empty() && PortParsed(text.substr(colon + 1), options.port);
}

// The command has no panel. The window's panel shows record 1 after every live frame (each
// completed chart is followed by showing record 1), so its source label names record 1.
class LiveHooks : public TerminalHooks {
 public:
  LiveHooks(const SessionState& state, std::ostream* monitor, std::ostream& err, bool verbose)
      : TerminalHooks(monitor, err, verbose), state_(state), monitor_(monitor), err_(err) {}

  void MonitorAppend(std::string_view text) override {
    TerminalHooks::MonitorAppend(text);
    if (monitor_ != nullptr) monitor_->flush();  // lines as they come, for a watching station
  }
  void StatusSet(std::string_view text) override {
    TerminalHooks::StatusSet(text);
    // A capture that could not be written is always told, verbose or not.
    if (text.find(kDailyCaptureFailedText) != std::string_view::npos) {
      err_ << "zavaz3: " << text << "\n";
    }
  }
  std::string SourceLabelText() override {
    return state_.records.Count() >= 1 ? RecordSourceLabel(state_.records.Slot(1)) : "";
  }

 private:
  const SessionState& state_;
  std::ostream* monitor_;
  std::ostream& err_;
};

// SIGINT and SIGTERM only write a byte to a pipe; the event loop reads it between two arrivals,
// so the arrival in hand is always finished.
int g_stop_pipe[2] = {-1, -1};

void StopSignalled(int) {
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(g_stop_pipe[1], &byte, 1);
}

class StopSignals {
 public:
  StopSignals() {
    if (::pipe2(g_stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = StopSignalled;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &old_int_);
    ::sigaction(SIGTERM, &action, &old_term_);
    notifier_ = std::make_unique<QSocketNotifier>(g_stop_pipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated,
                     [] { QCoreApplication::quit(); });
  }
  ~StopSignals() {
    if (!notifier_) return;
    notifier_.reset();
    ::sigaction(SIGINT, &old_int_, nullptr);
    ::sigaction(SIGTERM, &old_term_, nullptr);
    ::close(g_stop_pipe[0]);
    ::close(g_stop_pipe[1]);
    g_stop_pipe[0] = g_stop_pipe[1] = -1;
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  bool Armed() const { return notifier_ != nullptr; }

 private:
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
  std::unique_ptr<QSocketNotifier> notifier_;
};

class LiveRun {
 public:
  LiveRun(CommandIo& io, const LiveOptions& options, const fs::path& capture_folder)
      : io_(io),
        options_(options),
        hooks_(state_, MonitorOpen(), io.err, options.verbose),
        live_{&clock_, capture_folder, {}} {
    client_.SetRemote(QString::fromStdString(options.host), options.port);
    QObject::connect(&client_, &TcpKissClient::DataArrived, &client_,
                     [this](const QByteArray& bytes) { Arrived(bytes); });
    QObject::connect(&client_, &TcpKissClient::Connected, &client_, [this] { Connected(); });
    QObject::connect(&client_, &TcpKissClient::Ended, &client_, [this] { Ended(); });
    retry_.setSingleShot(true);
    QObject::connect(&retry_, &QTimer::timeout, &client_, [this] { Attempt(); });
  }

  // Receives until a stop signal; returns the exit status.
  int Run() {
    if (failed_) return kExitFileFailed;
    Attempt();
    QCoreApplication::exec();
    client_.Close();
    return Finish();
  }

 private:
  std::ostream* MonitorOpen() {
    if (options_.monitor_path.empty()) return nullptr;
    // Appended: a receiver started again must not erase what it logged before.
    monitor_.emplace(options_.monitor_path, OutputMode::kAppend, &io_.out);
    if (!monitor_->Failure()) return &monitor_->Stream();
    MonitorCheck();
    return nullptr;
  }

  // A monitor that cannot be written is told once, when it fails; receiving goes on.
  void MonitorCheck() {
    if (!monitor_ || monitor_told_) return;
    if (const auto failure = monitor_->Failure()) {
      Failed("write", monitor_->Name(), *failure);
      monitor_told_ = true;
    }
  }

  void Failed(std::string_view action, const std::string& path, const std::string& reason) {
    io_.err << "zavaz3: cannot " << action << " " << path << ": " << reason << "\n";
    failed_ = true;
  }

  std::string Endpoint() const { return options_.host + ":" + std::to_string(options_.port); }

  void Attempt() { client_.Connect(); }

  void Connected() {
    failures_ = 0;
    live_.stream = {};  // nothing of an earlier connection joins the frames of this one
    if (options_.verbose) io_.err << "zavaz3: connected to " << Endpoint() << "\n";
  }

  void Ended() {
    const auto pause = ReconnectPause(failures_++);
    io_.err << "zavaz3: " << Endpoint() << ": " << ConnectionStateText(client_.State()).text
            << "; next attempt in " << pause.count() / 1000 << " s\n";
    retry_.start(static_cast<int>(pause.count()));
  }

  void Arrived(const QByteArray& bytes) {
    TcpDataArrived(state_, hooks_, live_,
                   {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                    static_cast<std::size_t>(bytes.size())});
    MonitorCheck();
  }

  int Finish() {
    if (!options_.csv_path.empty()) {
      OutputFile csv(options_.csv_path, OutputMode::kCreate, &io_.out);
      if (!csv.Failure()) {
        CsvWrite(csv.Stream(), state_.records, state_.records.Count(), io_.decimal_separator);
      }
      if (const auto failure = csv.Close()) Failed("write", csv.Name(), *failure);
    }
    if (monitor_) {
      monitor_->Close();
      MonitorCheck();
    }
    if (options_.verbose) io_.err << "zavaz3: " << state_.records.Count() << " records decoded\n";
    return failed_ ? kExitFileFailed : kExitSuccess;
  }

  CommandIo& io_;
  const LiveOptions& options_;
  bool failed_ = false;
  std::optional<OutputFile> monitor_;
  bool monitor_told_ = false;
  SessionState state_;
  SystemClockSource clock_;
  LiveHooks hooks_;
  LiveContext live_;
  TcpKissClient client_;
  QTimer retry_;
  int failures_ = 0;  // attempts that ended without a connection since the last connection
};

fs::path ProgramFolder() {
  return fs::path(QCoreApplication::applicationDirPath().toStdString());
}

}  // namespace

LiveOptionsParse LiveOptionsParsed(std::span<const std::string> args) {
  LiveOptionsParse parse;
  LiveOptions& options = parse.options;
  bool endpoint_seen = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--verbose" || arg == "-v") {
      options.verbose = true;
      continue;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      if (endpoint_seen) return {options, "more than one HOST:PORT given"};
      if (!EndpointParsed(arg, options)) {
        std::string error(1, '\'');
        error.append(arg).append("' is not HOST:PORT with a port 1..65535");
        return {options, error};
      }
      endpoint_seen = true;
      continue;
    }
    // "--csv PATH" or "--csv=PATH".
    const std::size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    std::string* target = name == "--csv"           ? &options.csv_path
                          : name == "--monitor"     ? &options.monitor_path
                          : name == "--capture-dir" ? &options.capture_dir
                                                    : nullptr;
    if (target == nullptr) {
      std::string error = "unknown option '";
      error.append(name).append("'");
      return {options, error};
    }
    if (equals != std::string_view::npos) {
      *target = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      *target = args[++i];
    }
    if (target->empty()) return {options, std::string(name) + " needs a path"};
  }
  if (!endpoint_seen) parse.error = "no HOST:PORT given";
  return parse;
}

std::chrono::milliseconds ReconnectPause(int failures) {
  constexpr std::chrono::milliseconds kFirst{1000};
  constexpr std::chrono::milliseconds kLongest{30000};
  std::chrono::milliseconds pause = kFirst;
  for (int k = 0; k < failures && pause < kLongest; ++k) pause *= 2;
  return std::min(pause, kLongest);
}

int RunLiveCommand(std::span<const std::string> args, CommandIo& io) {
  const LiveOptionsParse parse = LiveOptionsParsed(args);
  if (!parse.error.empty()) return UsageError(io, parse.error);
  const NamedOutput outputs[] = {{"--csv", parse.options.csv_path},
                                 {"--monitor", parse.options.monitor_path}};
  if (const auto clash = OutputsClash(outputs, {})) return UsageError(io, *clash);
  int argc = 1;
  char name[] = "zavaz3";
  char* argv[] = {name, nullptr};
  std::unique_ptr<QCoreApplication> app;
  if (QCoreApplication::instance() == nullptr) app = std::make_unique<QCoreApplication>(argc, argv);

  const fs::path folder = fs::absolute(
      parse.options.capture_dir.empty() ? ProgramFolder() : fs::path(parse.options.capture_dir));
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder)) {
    io.err << "zavaz3: cannot use capture folder " << folder.string() << ": "
           << (ec ? ec.message() : "not a folder") << "\n";
    return kExitFileFailed;
  }
  StopSignals stop;
  if (!stop.Armed()) {
    io.err << "zavaz3: cannot watch for stop signals: " << ErrnoText(errno) << "\n";
    return kExitFileFailed;
  }
  LiveRun run(io, parse.options, folder);
  return run.Run();
}

}  // namespace zavaz3
