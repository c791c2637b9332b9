// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command/LiveRun.h"

#include <QCoreApplication>
#include <algorithm>

#include "core/RecordTime.h"
#include "core/TelemetryDecoder.h"
#include "influx/InfluxQueue.h"
#include "share/SidsForm.h"

namespace zavaz3 {

namespace {

// The source's own end reason is preferred. When it has none, the words for its connection state
// are used.
std::string EndWords(const KissSource& source) {
  std::string reason = source.EndReason();
  return reason.empty() ? std::string(ConnectionStateWords(source.State())) : reason;
}

// A queue's status is told when its last answer changed, or anything else a minute after it was
// last told; `told` and `told_at` then become what is told now.
bool TellingDue(const ShareStatus& status, ShareStatus& told,
                std::chrono::steady_clock::time_point& told_at) {
  // A status is held back only while its last answer is unchanged and it is either identical to
  // the one told or less than a minute has passed. A new answer is told at once, a changed depth
  // at most once a minute, and an identical status never again.
  const auto now = std::chrono::steady_clock::now();
  if (status.last_answer == told.last_answer &&
      (status == told || now - told_at < std::chrono::minutes(1))) {
    return false;
  }
  told = status;
  told_at = now;
  return true;
}

}  // namespace

// The command has no panel: monitor lines go out as the frames are decoded, each a line of its
// own at once.
class LiveRun::Hooks : public TerminalHooks {
 public:
  // The hooks hold a pointer to the monitor's stream, or null when there is no monitor. Open and
  // Reopen therefore rebuild hooks_ after MonitorOpen replaces monitor_.
  explicit Hooks(LiveRun& run)
      : TerminalHooks(run.monitor_ ? &run.monitor_->Stream() : nullptr, run.io_.err,
                      run.options_.verbose),
        run_(run) {}

  void MonitorAppend(std::string_view text) override {
    TerminalHooks::MonitorAppend(text);
    // Each line is flushed as it is written, so a reader of the file or pipe sees it before the
    // next frame.
    if (run_.monitor_) run_.monitor_->Stream().flush();  // lines as they come
  }

 private:
  LiveRun& run_;
};

// context_ is the receiver of every connection made here, so these lambdas are disconnected by Qt
// once the source is destroyed.
LiveRun::LiveRun(CommandIo& io, const LiveOptions& options, std::filesystem::path capture_folder,
                 KissSource& source, SidsUploader* uploader)
    : io_(io),
      options_(options),
      source_(&source),
      context_(&source),
      link_{&clock_, std::move(capture_folder), KissByteStream(source.Origin())},
      uploader_(uploader) {
  if (uploader_ != nullptr) {
    // Each frame the link yields is queued with the uploader. The queue is committed per arrival
    // in ArrivalTell.
    link_.share = [this](const KissDataFrame& frame) { uploader_->Add(frame); };
    // An answer updates the verbose line, the service status and the page, in that order.
    QObject::connect(uploader_, &SidsUploader::Answered, context_, [this] {
      ShareTell();
      StatusTell();
      QueuesAnswered();
    });
    QObject::connect(uploader_, &SidsUploader::Failed, context_,
                     [this](const QString& why) { TellOnce(why.toStdString()); });
  }
  QObject::connect(&source, &KissSource::DataArrived, context_,
                   [this](const QByteArray& bytes) { Arrived(bytes); });
  QObject::connect(&source, &KissSource::Connected, context_, [this] { Connected(); });
  QObject::connect(&source, &KissSource::Ended, context_, [this] { Ended(EndWords(*source_)); });
  // The retry timer is started by Ended with the backoff pause, and its timeout makes the next
  // attempt.
  retry_.setSingleShot(true);
  QObject::connect(&retry_, &QTimer::timeout, context_, [this] { Attempt(); });
  idle_.setSingleShot(true);
  // With a timeout of 0 the interval is 0, but the timer is never started, because Connected and
  // Arrived check for a positive value first.
  idle_.setInterval(options.idle_timeout_seconds * 1000);
  QObject::connect(&idle_, &QTimer::timeout, context_, [this] { IdleTimedOut(); });
}

// In poll mode there is no source, no uploader and no capture folder, and the byte stream is
// labelled as SatNOGS lines. The poller's messages reach stderr only with -v.
LiveRun::LiveRun(CommandIo& io, const LiveOptions& options, TelemetryPoller& poller)
    : io_(io),
      options_(options),
      poller_(&poller),
      context_(&poller),
      link_{&clock_, {}, KissByteStream(FrameOrigin::SatnogsLine)},
      uploader_(nullptr) {
  QObject::connect(&poller, &TelemetryPoller::Polled, context_,
                   [this](const PollResult& poll) { Polled(poll); });
  QObject::connect(&poller, &TelemetryPoller::Told, context_, [this](const QString& line) {
    if (options_.verbose) io_.err << "zavaz3: " << line.toStdString() << "\n";
  });
}

// Alarm messages go through TellOnce, so each distinct one is printed once and marks the run
// failed.
void LiveRun::AlarmsUse(LimitsTable limits) {
  alarms_ = std::make_unique<LiveAlarms>(std::move(limits), io_.decimal_separator,
                                         [this](const std::string& told) { TellOnce(told); });
  if (!options_.on_alarm.empty()) alarms_->ProgramUse(options_.on_alarm);
}

// QueuesFeed runs at once so that a page attached earlier shows InfluxDB's queue before its first
// answer.
void LiveRun::InfluxUse(InfluxUploader& influx) {
  influx_ = &influx;
  QObject::connect(influx_, &InfluxUploader::Answered, context_, [this] {
    InfluxTell();
    StatusTell();
    QueuesAnswered();
  });
  QObject::connect(influx_, &InfluxUploader::Failed, context_,
                   [this](const QString& why) { TellOnce("InfluxDB: " + why.toStdString()); });
  QueuesFeed();
}

// Alarm events reach the page only if AlarmsUse has already created alarms_. An event time that
// RecordTimeParse rejects is passed on as no time.
void LiveRun::FeedUse(LiveFeed& feed) {
  feed_ = &feed;
  if (alarms_) {
    alarms_->WatcherUse([this](const AlarmEvent& event) {
      const std::optional<RecordTime> time = RecordTimeParse(event.time);
      feed_->AlarmAdd(event, time ? std::optional<std::int64_t>(time->ms) : std::nullopt);
    });
  }
  LinkFeed();
  QueuesFeed();
}

// In poll mode, no result yet reads "Polling", a complete poll reads "Polled" with the link shown
// as up, and an incomplete poll reads "Error".
void LiveRun::LinkFeed() {
  if (feed_ == nullptr) return;
  if (poller_ != nullptr) {
    const std::optional<bool> complete = poller_->LastPollComplete();
    feed_->LinkSet({poller_->Name(), complete.value_or(false),
                    !complete   ? "Polling"
                    : *complete ? "Polled"
                                : "Error",
                    poller_->LastFailure()});
    return;
  }
  const ConnectionState state = source_->State();
  feed_->LinkSet({source_->Name(), state == ConnectionState::Connected,
                  std::string(ConnectionStateWords(state)), source_->EndReason()});
}

void LiveRun::QueuesFeed() {
  if (feed_ == nullptr) return;
  // last_shared becomes milliseconds since the epoch. A queue that never shared gives no time.
  const auto shown = [](const ShareStatus& status) {
    std::optional<std::int64_t> last_sent;
    if (status.last_shared) {
      last_sent = std::chrono::duration_cast<std::chrono::milliseconds>(
                      status.last_shared->time_since_epoch())
                      .count();
    }
    return FeedQueue{status.depth, status.last_answer, last_sent};
  };
  if (uploader_ != nullptr) feed_->SharingSet(shown(uploader_->Status()));
  if (influx_ != nullptr) feed_->InfluxSet(shown(influx_->Status()));
}

// An answer changed a queue: the page hears of it now, not with the next record.
void LiveRun::QueuesAnswered() {
  QueuesFeed();
  if (feed_ != nullptr) feed_->QueuesTell();
}

// The CSV is opened before the alarm CSV, and either failing returns before the monitor is opened.
// A monitor that cannot be written only reports the problem.
bool LiveRun::Open() {
  if (!options_.csv_path.empty()) {
    if (const auto failure = csv_.Open(options_.csv_path, &io_.out)) {
      Failed("write", csv_.Name(), *failure);
      return false;
    }
  }
  if (alarms_ && !options_.alarms_path.empty()) {
    if (const auto failure = alarms_->Open(options_.alarms_path, &io_.out)) {
      Failed("write", alarms_->CsvName(), *failure);
      return false;
    }
  }
  MonitorOpen();
  // Made last, because the hooks take the monitor stream just opened.
  hooks_ = std::make_unique<Hooks>(*this);
  return true;
}

void LiveRun::ServiceTell(ServiceNotifier& notifier,
                          std::optional<std::chrono::microseconds> watchdog) {
  service_ = &notifier;
  if (watchdog) {
    // The watchdog is pinged at half its interval: a 30 s watchdog gives a ping every 15 s. The
    // floor of 1 ms keeps a sub-millisecond watchdog from producing an interval of 0, which Run
    // reads as having no watchdog.
    const auto half = std::chrono::duration_cast<std::chrono::milliseconds>(*watchdog / 2);
    watchdog_.setInterval(std::max(half, std::chrono::milliseconds(1)));
    QObject::connect(&watchdog_, &QTimer::timeout, context_, [this] { service_->Watchdog(); });
  }
  status_due_.setSingleShot(true);
  QObject::connect(&status_due_, &QTimer::timeout, context_, [this] { StatusTell(); });
}

// The first attempt or poll starts before Ready is sent. exec blocks until Stop quits the loop,
// and then everything is stopped and closed. MonitorCheck runs after the monitor closes, so a
// failed final write still sets the exit status.
int LiveRun::Run() {
  if (poller_ != nullptr) {
    poller_->Start();
  } else {
    Attempt();
  }
  if (service_) {
    service_->Ready();
    StatusTell();
    if (watchdog_.interval() > 0) watchdog_.start();
  }
  QCoreApplication::exec();
  if (service_) {
    watchdog_.stop();
    status_due_.stop();
    service_->Stopping();
  }
  idle_.stop();
  retry_.stop();
  if (source_ != nullptr) source_->Close();
  if (poller_ != nullptr) poller_->Stop();
  csv_.Close();
  if (alarms_) alarms_->Close();
  if (monitor_) {
    monitor_->Close();
    MonitorCheck();
  }
  if (options_.verbose) {
    io_.err << "zavaz3: " << decoded_ << " records decoded";
    if (!options_.csv_path.empty()) io_.err << "; " << csv_.Rows() << " rows in the CSV";
    io_.err << "\n";
    if (uploader_ != nullptr) {
      io_.err << "zavaz3: " << uploader_->Status().depth << " frames queued for sharing in "
              << uploader_->QueuePath() << "\n";
    }
    if (influx_ != nullptr) {
      io_.err << "zavaz3: " << influx_->Status().depth << " records queued for InfluxDB in "
              << influx_->QueuePath() << "\n";
    }
    // Drop counts are read from the byte stream only when there is a link. Polled lines do not
    // pass through it.
    const StreamDrops drops = source_ != nullptr ? link_.stream.Drops() : StreamDrops{};
    if (drops.Total() > 0) {
      io_.err << "zavaz3: frames dropped: " << drops.wrong_length << " without a "
              << kLivePayloadLength << "-byte payload, " << drops.overlong << " longer than "
              << kKissPendingLimit << " bytes\n";
    }
  }
  return failed_ ? kExitFileFailed : kExitSuccess;
}

void LiveRun::Stop() {
  QCoreApplication::quit();
}

// Failures are reported and marked, but receiving continues with whatever could be reopened.
void LiveRun::Reopen() {
  if (!options_.csv_path.empty()) {
    if (const auto failure = csv_.Reopen()) Failed("write", csv_.Name(), *failure);
  }
  if (alarms_) {
    if (const auto failure = alarms_->Reopen()) Failed("write", alarms_->CsvName(), *failure);
  }
  if (monitor_) monitor_->Close();
  MonitorOpen();
  hooks_ = std::make_unique<Hooks>(*this);
  if (options_.verbose) io_.err << "zavaz3: log files opened again\n";
}

// Without a notifier nothing is sent. In poll mode, `connected` reflects whether the last poll
// completed.
void LiveRun::StatusTell() {
  if (!service_) return;
  std::optional<std::size_t> queue;
  if (const std::optional<std::int64_t> depth = SharingDepth()) {
    queue = static_cast<std::size_t>(*depth);
  }
  ServiceStatus status;
  // Exactly one of source_ and poller_ is set, according to the constructor used.
  status.link = source_ != nullptr ? source_->Name() : poller_->Name();
  status.connected = connected_;
  status.frames = decoded_;
  status.last_frame = last_frame_;
  status.sharing_queue = queue;
  if (influx_ != nullptr) status.influx_queue = static_cast<std::size_t>(influx_->Status().depth);
  if (poller_ != nullptr) {
    status.polled = true;
    status.connected = poller_->LastPollComplete().value_or(false);
    status.last_poll = poller_->LastComplete();
  }
  // The notifier may ask for a wait. status_due_ then retells after it, and it is started only
  // when idle, so repeated calls within the pause do not push the retelling back.
  const auto wait = service_->Status(ServiceStatusText(status), ServiceNotifier::Clock::now());
  if (wait && !status_due_.isActive()) status_due_.start(*wait);
}

void LiveRun::MonitorOpen() {
  // The previous monitor is dropped before a new one is made. With no path given, monitor_ stays
  // empty.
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
  std::string told = "cannot ";
  TellOnce(told.append(action).append(" ").append(what).append(": ").append(reason));
}

// failed_ is set on every call, repeats included. The set suppresses identical texts, so different
// reasons for the same file are each printed once.
void LiveRun::TellOnce(const std::string& told) {
  failed_ = true;
  if (told_.insert(told).second) io_.err << "zavaz3: " << told << "\n";
}

std::optional<std::int64_t> LiveRun::SharingDepth() const {
  if (uploader_ == nullptr) return std::nullopt;
  return uploader_->Status().depth;
}

// Not per frame: when the answer changes, and otherwise at most once a minute.
void LiveRun::ShareTell() {
  if (!options_.verbose || uploader_ == nullptr) return;
  const ShareStatus status = uploader_->Status();
  if (!TellingDue(status, share_told_, share_told_at_)) return;
  io_.err << "zavaz3: sharing: " << status.depth << " frames queued, last answer "
          << (status.last_answer.empty() ? "none" : status.last_answer) << ", last shared "
          << (status.last_shared ? SidsTimestampText(*status.last_shared) : "never") << "\n";
}

void LiveRun::InfluxAdd(const TelemetryRecord& record, std::int64_t time_ms) {
  const std::vector<AlarmEvent> none;
  // Alarm changes are attached only when alarms_ exists; otherwise the empty `none` is passed. The
  // entry is built in reused buffers.
  const bool made =
      InfluxRecordEntry(influx_entry_, influx_lines_, influx_points_, time_ms, record,
                        poller_ != nullptr ? InfluxSource::Satnogs : InfluxSource::Modem,
                        InfluxStation(record.observer, record.source_call),
                        alarms_ ? alarms_->Changes() : none, alarms_ ? &alarms_->Table() : nullptr);
  // The entry is only added here. It is committed once per arrival by InfluxCommit.
  if (made) influx_->Add(influx_entry_);
}

void LiveRun::InfluxCommit() {
  if (const auto failure = influx_->Commit()) TellOnce(*failure);
}

// As ShareTell: when the answer changes, and otherwise at most once a minute.
void LiveRun::InfluxTell() {
  if (!options_.verbose || influx_ == nullptr) return;
  const ShareStatus status = influx_->Status();
  if (!TellingDue(status, influx_told_, influx_told_at_)) return;
  io_.err << "zavaz3: InfluxDB: " << status.depth << " records queued, last answer "
          << (status.last_answer.empty() ? "none" : status.last_answer) << ", last written "
          << (status.last_shared ? SidsTimestampText(*status.last_shared) : "never") << "\n";
}

// A Connect that cannot even start is handled as an ended connection, so a retry is still
// scheduled.
void LiveRun::Attempt() {
  const bool started = source_->Connect();
  LinkFeed();
  if (!started) Ended(EndWords(*source_));
}

void LiveRun::Connected() {
  // The next failure's pause starts again at 1 s.
  failures_ = 0;
  link_.stream.Restart();  // nothing of an earlier connection joins the frames of this one
  if (options_.idle_timeout_seconds > 0) idle_.start();
  if (options_.verbose) io_.err << "zavaz3: connected to " << source_->Name() << "\n";
  connected_ = true;
  StatusTell();
  LinkFeed();
}

void LiveRun::Ended(std::string_view why) {
  idle_.stop();
  connected_ = false;
  StatusTell();
  LinkFeed();
  // The pause uses failures_ before it is incremented: the first end waits 1 s, the next 2 s, then
  // 4 s. The message shows whole seconds.
  const auto pause = ReconnectPause(failures_++);
  io_.err << "zavaz3: " << source_->Name() << ": " << why << "; next attempt in "
          << pause.count() / 1000 << " s\n";
  retry_.start(static_cast<int>(pause.count()));
}

void LiveRun::IdleTimedOut() {
  // The silent connection is closed, and the same retry path as a normal end follows.
  source_->Close();
  Ended("no byte for " + std::to_string(options_.idle_timeout_seconds) + " s");
}

void LiveRun::Arrived(const QByteArray& bytes) {
  // Each arrival restarts the idle timer, so the timeout counts from the last bytes received.
  if (options_.idle_timeout_seconds > 0) idle_.start();
  ArrivalTell(
      LiveArrivalHandle(state_, *hooks_, link_,
                        {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                         static_cast<std::size_t>(bytes.size())},
                        [this](const RecordStore& records) { return FirstRecordLabel(records); }));
  // Its rows are written: the store starts again, so that a run of any length fits in it.
  state_.records.ResetCount();
  // Called after each arrival, so a monitor write failure is reported soon. Failed prints each
  // cause only once.
  MonitorCheck();
}

// The new frames of a poll, in pieces that the record store holds, each as an arrival's frames.
void LiveRun::Polled(const PollResult& poll) {
  if (!poll.tell.empty()) io_.err << "zavaz3: " << poll.tell << "\n";
  if (!poll.file_failure.empty()) TellOnce(poll.file_failure);
  if (options_.verbose && poll.complete) {
    io_.err << "zavaz3: polled " << poller_->Name() << ": " << poll.lines.size()
            << (poll.lines.size() == 1 ? " new frame\n" : " new frames\n");
  }
  // 2500 lines, for example, go in pieces of 1024, 1024 and 452. The store is reset after each
  // piece, so it never holds more than 1024 records.
  constexpr std::size_t kPiece = 1024;
  const std::span<const std::string> lines = poll.lines;
  for (std::size_t at = 0; at < lines.size(); at += kPiece) {
    ArrivalTell(LiveLinesHandle(state_, link_.frame, *hooks_,
                                lines.subspan(at, std::min(kPiece, lines.size() - at))));
    state_.records.ResetCount();
  }
  MonitorCheck();
  StatusTell();
  LinkFeed();
}

void LiveRun::ArrivalTell(const LiveArrival& arrival) {
  // Whether this arrival decoded anything decides the InfluxDB commit and the status update below.
  const std::int64_t decoded_before = decoded_;
  for (const LiveFrameResult& frame : arrival.frames) {
    ++frames_;
    if (!frame.record) continue;
    ++decoded_;
    // A copy of the record, made before the store is reset.
    const TelemetryRecord record = state_.records.Slot(*frame.record);
    RecordLevels levels;
    // With no alarms the levels stay default.
    if (alarms_) levels = alarms_->Evaluate(record, decoded_);
    if (influx_ != nullptr) {
      // A record without a time makes no point: live records always have one.
      if (const std::optional<std::int64_t> ms = state_.records.TimeMs(*frame.record)) {
        InfluxAdd(record, *ms);
      }
    }
    if (feed_ != nullptr) {
      feed_records_.push_back({decoded_, state_.records.TimeMs(*frame.record),
                               RecordSourceLabel(record), record.values, levels});
    }
  }
  // The frame count and the time of arrival reach the page only when the arrival held frames.
  if (feed_ != nullptr && !arrival.frames.empty()) {
    feed_->FramesSet(frames_, std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count());
  }
  // The frames to share and the records' entries for InfluxDB are in their queues before their
  // rows are in the CSV: a program killed in between leaves no row whose frame is never shared
  // or whose record never reaches the database.
  if (uploader_ != nullptr) {
    if (const auto failure = uploader_->Commit()) TellOnce(*failure);
  }
  // Committed only when this arrival decoded something, so arrivals with no records cost no
  // commit.
  if (influx_ != nullptr && decoded_ != decoded_before) InfluxCommit();
  // The page's record events carry the queues as these records left them.
  QueuesFeed();
  // Records reach the page only after the queue state has been updated, and their room is kept for
  // the next arrival.
  for (const RecordView& record : feed_records_) feed_->RecordAdd(record);
  feed_records_.clear();
  if (!options_.csv_path.empty()) {
    for (const LiveFrameResult& frame : arrival.frames) {
      if (!frame.record) continue;
      // csv_record_ is refilled from the slot, so its strings are reused row after row.
      state_.records.SlotRead(*frame.record, csv_record_);
      if (const auto failure = csv_.Append(csv_record_, io_.decimal_separator)) {
        Failed("write", csv_.Name(), *failure);
      }
    }
  }
  // The record-limit notice is printed once per run.
  if (arrival.AnyRefused() && !limit_told_) {
    io_.err << "zavaz3: " << kRecordLimitMessage << "\n";
    limit_told_ = true;
  }
  const std::string path = arrival.capture_path.string();
  if (!path.empty()) {
    // Every frame's capture outcome is passed on, and CaptureTell skips consecutive repeats.
    for (const LiveFrameResult& frame : arrival.frames) CaptureTell(path, frame.capture);
  }
  // The time of the last frame changes only when a record was decoded.
  if (decoded_ != decoded_before) {
    last_frame_ = std::chrono::system_clock::now();
    StatusTell();
  }
}

void LiveRun::CaptureTell(const std::string& path, const DailyCaptureOutcome& capture) {
  // The last outcome is always stored, but a repeat of the same path, byte count and failure is
  // not told again.
  const bool told_before = capture_told_ && capture_told_->first == path &&
                           capture_told_->second.byte_count == capture.byte_count &&
                           capture_told_->second.failure == capture.failure;
  capture_told_.emplace(path, capture);
  if (told_before) return;
  std::string status = std::to_string(capture.byte_count);
  if (!capture.failure) {
    hooks_->StatusSet(status.append(" bytes has been added to ").append(path));
    return;
  }
  hooks_->StatusSet(status.append(" bytes could not be added to ")
                        .append(path)
                        .append(": ")
                        .append(*capture.failure));
  // A failed capture sets the status line and also marks the run failed, printed once per cause.
  Failed("write", path, *capture.failure);
}

std::string LiveRun::FirstRecordLabel(const RecordStore& records) {
  // Slot 1 is the first record, once the store holds one. The label is then kept for the rest of
  // the run, even after ResetCount empties the store.
  if (source_label_.empty() && records.Count() >= 1) {
    source_label_ = RecordSourceLabel(records.Slot(1));
  }
  return source_label_;
}

}  // namespace zavaz3
