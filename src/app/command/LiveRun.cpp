// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command/LiveRun.h"

#include <QCoreApplication>

#include "core/TelemetryDecoder.h"

namespace zavaz3 {

// The command has no panel: records are logged as soon as an arrival's frames are decoded (the
// window refreshes its panel then), and the daily capture files are named after the run's first
// record, as the window's panel names record 1.
class LiveRun::Hooks : public TerminalHooks {
 public:
  explicit Hooks(LiveRun& run)
      : TerminalHooks(run.monitor_ ? &run.monitor_->Stream() : nullptr, run.io_.err,
                      run.options_.verbose),
        run_(run) {}

  void MonitorAppend(std::string_view text) override {
    TerminalHooks::MonitorAppend(text);
    if (run_.monitor_) run_.monitor_->Stream().flush();  // lines as they come
  }
  void StatusSet(std::string_view text) override {
    TerminalHooks::StatusSet(text);
    // "<n> bytes could not be added to <path>: <reason>": told once for each path and reason.
    const std::size_t failed = text.find(kDailyCaptureFailedText);
    if (failed != std::string_view::npos) {
      const std::string_view rest = text.substr(failed + kDailyCaptureFailedText.size());
      const std::size_t reason = rest.rfind(": ");
      run_.Failed("write", std::string(rest.substr(0, reason)),
                  reason == std::string_view::npos ? "" : std::string(rest.substr(reason + 2)));
    }
  }
  void PanelRefreshLive() override { run_.RecordsDecoded(); }
  std::string SourceLabelText() override { return run_.source_label_; }

 private:
  LiveRun& run_;
};

LiveRun::LiveRun(CommandIo& io, const LiveOptions& options, std::filesystem::path capture_folder,
                 KissSource& source)
    : io_(io), options_(options), source_(source), live_{&clock_, std::move(capture_folder), {}} {
  QObject::connect(&source_, &KissSource::DataArrived, &source_,
                   [this](const QByteArray& bytes) { Arrived(bytes); });
  QObject::connect(&source_, &KissSource::Connected, &source_, [this] { Connected(); });
  QObject::connect(&source_, &KissSource::Ended, &source_, [this] {
    const std::string reason = source_.EndReason();
    Ended(reason.empty() ? ConnectionStateText(source_.State()).text : reason);
  });
  retry_.setSingleShot(true);
  QObject::connect(&retry_, &QTimer::timeout, &source_, [this] { Attempt(); });
  idle_.setSingleShot(true);
  idle_.setInterval(options.idle_timeout_seconds * 1000);
  QObject::connect(&idle_, &QTimer::timeout, &source_, [this] { IdleTimedOut(); });
}

bool LiveRun::Open() {
  if (!options_.csv_path.empty()) {
    if (const auto failure = csv_.Open(options_.csv_path, &io_.out)) {
      Failed("write", csv_.Name(), *failure);
      return false;
    }
  }
  MonitorOpen();
  hooks_ = std::make_unique<Hooks>(*this);
  return true;
}

int LiveRun::Run() {
  Attempt();
  QCoreApplication::exec();
  idle_.stop();
  retry_.stop();
  source_.Close();
  csv_.Close();
  if (monitor_) {
    monitor_->Close();
    MonitorCheck();
  }
  if (options_.verbose) {
    io_.err << "zavaz3: " << decoded_ << " records decoded";
    if (!options_.csv_path.empty()) io_.err << "; " << csv_.Rows() << " rows in the CSV";
    io_.err << "\n";
  }
  return failed_ ? kExitFileFailed : kExitSuccess;
}

void LiveRun::Stop() {
  QCoreApplication::quit();
}

void LiveRun::Reopen() {
  if (!options_.csv_path.empty()) {
    if (const auto failure = csv_.Reopen()) Failed("write", csv_.Name(), *failure);
  }
  if (monitor_) monitor_->Close();
  MonitorOpen();
  hooks_ = std::make_unique<Hooks>(*this);
  if (options_.verbose) io_.err << "zavaz3: log files opened again\n";
}

void LiveRun::MonitorOpen() {
  monitor_.reset();
  if (options_.monitor_path.empty()) return;
  // Appended: a receiver started again must not erase what it logged before.
  monitor_.emplace(options_.monitor_path, OutputMode::kAppend, &io_.out);
  MonitorCheck();
}

// A monitor that cannot be written is told once; receiving goes on.
void LiveRun::MonitorCheck() {
  if (!monitor_) return;
  if (const auto failure = monitor_->Failure()) Failed("write", monitor_->Name(), *failure);
}

void LiveRun::Failed(std::string_view action, const std::string& what, const std::string& reason) {
  failed_ = true;
  std::string told = "cannot ";
  told.append(action).append(" ").append(what).append(": ").append(reason);
  if (told_.insert(told).second) io_.err << "zavaz3: " << told << "\n";
}

void LiveRun::Attempt() {
  if (!source_.Connect()) {
    const std::string reason = source_.EndReason();
    Ended(reason.empty() ? ConnectionStateText(source_.State()).text : reason);
  }
}

void LiveRun::Connected() {
  failures_ = 0;
  live_.stream = {};  // nothing of an earlier connection joins the frames of this one
  if (options_.idle_timeout_seconds > 0) idle_.start();
  if (options_.verbose) io_.err << "zavaz3: connected to " << source_.Name() << "\n";
}

void LiveRun::Ended(std::string_view why) {
  idle_.stop();
  const auto pause = ReconnectPause(failures_++);
  io_.err << "zavaz3: " << source_.Name() << ": " << why << "; next attempt in "
          << pause.count() / 1000 << " s\n";
  retry_.start(static_cast<int>(pause.count()));
}

void LiveRun::IdleTimedOut() {
  source_.Close();
  Ended("no byte for " + std::to_string(options_.idle_timeout_seconds) + " s");
}

void LiveRun::Arrived(const QByteArray& bytes) {
  if (options_.idle_timeout_seconds > 0) idle_.start();
  TcpDataArrived(state_, *hooks_, live_,
                 {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                  static_cast<std::size_t>(bytes.size())});
  MonitorCheck();
}

void LiveRun::RecordsDecoded() {
  const RecordStore& records = state_.records;
  if (source_label_.empty() && records.Count() >= 1) {
    source_label_ = RecordSourceLabel(records.Slot(1));
  }
  for (int n = 1; n <= records.Count(); ++n) {
    if (options_.csv_path.empty()) break;
    if (const auto failure = csv_.Append(records.Slot(n), io_.decimal_separator)) {
      Failed("write", csv_.Name(), *failure);
    }
  }
  decoded_ += records.Count();
  // The rows are written: the store starts again, so that a run of any length fits in it.
  state_.records.ResetCount();
}

}  // namespace zavaz3
