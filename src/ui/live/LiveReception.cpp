// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/live/LiveReception.h"

#include <QCheckBox>
#include <QLabel>
#include <QTimer>
#include <span>

#include "core/TelemetryDecoder.h"
#include "influx/InfluxQueue.h"
#include "share/SidsForm.h"
#include "ui/RecordNavigator.h"
#include "ui/live/ConnectionView.h"
#include "ui/live/Lamp.h"

namespace zavaz3 {

LiveReception::LiveReception(LiveWidgets widgets, SessionState& state, DisplayHooks& hooks,
                             CommandRunner run_command, std::filesystem::path capture_folder)
    : widgets_(widgets),
      state_(state),
      hooks_(hooks),
      run_command_(std::move(run_command)),
      link_{&system_clock_, std::move(capture_folder), KissByteStream(FrameOrigin::Tcp)} {
  // The checkbox switches the link, the timer polls the connection state while it is on, and the
  // client feeds received bytes to DataArrived.
  connect(widgets_.toggle, &QCheckBox::toggled, this, &LiveReception::TcpClientToggled);
  connect(widgets_.poll_timer, &QTimer::timeout, this, &LiveReception::ConnectionPollTick);
  connect(&client_, &TcpKissClient::DataArrived, this, &LiveReception::DataArrived);
}

void LiveReception::SetRemote(std::optional<std::string> host, std::optional<std::int32_t> port) {
  // Only the values given replace earlier ones. They reach the client at the next switch-on.
  if (host) remote_host_ = std::move(host);
  if (port) remote_port_ = port;
}

void LiveReception::TcpClientToggled(bool on) {
  if (on) {
    // A host or port that conf.ini did not give fails the connect at once: "Error" at the tick.
    client_.SetRemote(QString::fromStdString(remote_host_.value_or("")), remote_port_.value_or(0));
    link_.stream.Restart();  // nothing of an earlier connection joins the frames of this one
    // Sharing starts at the first switch-on, and only once SetSharing has accepted a station.
    // Switching off does not drop the uploader, so later switch-ons reuse it.
    if (station_ && !uploader_) SharingStart();
    if (influx_url_ && !influx_) InfluxStart();
    client_.Connect();
    // While on, the timer keeps the lamp and label current. On switch-off, one last
    // ConnectionStateShow shows the closed state before the timer stops.
    widgets_.poll_timer->start();
    run_command_([this] { hooks_.MonitorClear(); });
  } else {
    client_.Close();
    ConnectionStateShow();
    widgets_.poll_timer->stop();
  }
}

void LiveReception::ConnectionPollTick() {
  ConnectionStateShow();
}

void LiveReception::ConnectionStateShow() {
  const ConnectionState state = client_.State();
  const ConnectionView view = ConnectionViewOf(state);
  widgets_.lamp->SetColour(view.lamp);
  widgets_.label->setText(
      QString::fromLatin1(view.text.data(), static_cast<qsizetype>(view.text.size())));
  // With no remote host the server stays empty, so ConnectionTip returns only the reason.
  const std::string server = client_.RemoteHost().isEmpty() ? std::string() : client_.Name();
  widgets_.label->setToolTip(
      QString::fromStdString(ConnectionTip(state, server, client_.EndReason())));
}

void LiveReception::DataArrived(const QByteArray& bytes) {
  // Failures are collected inside the command and told after it returns. SharingFailed and
  // InfluxFailed call run_command_ themselves, so this keeps those calls from running inside this
  // one.
  std::optional<std::string> share_failure;
  std::optional<std::string> influx_failure;
  run_command_([this, &bytes, &share_failure, &influx_failure] {
    // After a live refresh the panel shows the navigator's record: the daily files bear its
    // label. Decoding has set the navigator's maximum to the record count already.
    const auto shown_label = [this](const RecordStore& records) {
      return RecordSourceLabel(records.Slot(widgets_.navigator->Value()));
    };
    const LiveArrival arrival =
        LiveArrivalHandle(state_, hooks_, link_,
                          {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                           static_cast<std::size_t>(bytes.size())},
                          shown_label);
    ArrivalShow(arrival);
    // Sharing commits after every arrival. Frames reach the uploader during handling, through
    // link_.share. InfluxDB commits only when something was decoded.
    if (uploader_) share_failure = uploader_->Commit();
    if (influx_ && arrival.AnyDecoded()) {
      InfluxAdd(arrival);
      influx_failure = influx_->Commit();
    }
  });
  if (share_failure) SharingFailed(*share_failure);
  if (influx_failure) InfluxFailed(*influx_failure);
}

void LiveReception::SetSharing(const StationSettings& station, std::string version,
                               std::string extra_ca_file) {
  // Without the share flag, station_ stays empty and sharing never starts.
  if (!station.share) return;
  const std::vector<std::string> missing = StationMissing(station);
  if (!missing.empty()) {
    std::string text = "Sharing is off: conf.ini lacks the station's";
    for (std::size_t k = 0; k < missing.size(); ++k)
      text.append(k == 0 ? " " : ", ").append(missing[k]);
    run_command_([this, &text] { hooks_.StatusSet(text); });
    return;
  }
  // A set station_ is what makes TcpClientToggled start sharing.
  station_ = station;
  // SetInflux stores into the same two members, so whichever runs later sets the values both
  // uploaders use.
  version_ = std::move(version);
  extra_ca_file_ = std::move(extra_ca_file);
}

void LiveReception::SharingStart() {
  auto uploader =
      std::make_unique<SidsUploader>(link_.capture_folder, *station_, version_, extra_ca_file_);
  // uploader_ is set only after Open succeeds. A failed open leaves it empty, so the next
  // switch-on tries again.
  if (const auto failure = uploader->Open()) {
    SharingFailed(*failure);
    return;
  }
  uploader_ = std::move(uploader);
  // Each frame handed to link_.share goes to the uploader's queue.
  link_.share = [this](const KissDataFrame& frame) { uploader_->Add(frame); };
  connect(uploader_.get(), &SidsUploader::Answered, this, &LiveReception::SharingShow);
  connect(uploader_.get(), &SidsUploader::Failed, this,
          [this](const QString& why) { SharingFailed(why.toStdString()); });
}

void LiveReception::SharingShow() {
  const ShareStatus status = uploader_->Status();
  const auto now = std::chrono::steady_clock::now();
  // A new answer is always shown. With the same answer, a changed status is shown only once a
  // minute has passed. For example, a queue depth changing 10 s after the last message is skipped,
  // but at 70 s it is shown.
  if (status.last_answer == share_shown_.last_answer &&
      (status == share_shown_ || now - share_shown_at_ < std::chrono::minutes(1))) {
    return;
  }
  share_shown_ = status;
  share_shown_at_ = now;
  std::string text = "Sharing: " + std::to_string(status.depth) + " frames queued, last answer " +
                     (status.last_answer.empty() ? "none" : status.last_answer) + ", last shared " +
                     (status.last_shared ? SidsTimestampText(*status.last_shared) : "never");
  run_command_([this, &text] { hooks_.StatusSet(text); });
}

void LiveReception::SharingFailed(const std::string& why) {
  // Each distinct failure text is told once: inserting a duplicate into the set returns false.
  if (!share_failures_told_.insert(why).second) return;
  const std::string text = "Sharing: " + why;
  run_command_([this, &text] { hooks_.StatusSet(text); });
}

void LiveReception::UseLimits(const LimitsTable& limits) {
  // Each call builds new alarm state from these limits, replacing any earlier state.
  influx_alarms_ = std::make_unique<InfluxAlarms>(limits);
}

void LiveReception::SetInflux(std::string url, std::string token, std::string version,
                              std::string extra_ca_file) {
  // An empty URL leaves InfluxDB off without a message.
  if (url.empty()) return;
  if (!InfluxUrlValid(url)) {
    const std::string text =
        "InfluxDB is off: conf.ini's INFLUX_URL is not an http:// or https:// URL";
    run_command_([this, &text] { hooks_.StatusSet(text); });
    return;
  }
  // A set influx_url_ is what makes TcpClientToggled start the InfluxDB uploader.
  influx_url_ = std::move(url);
  influx_token_ = std::move(token);
  version_ = std::move(version);
  extra_ca_file_ = std::move(extra_ca_file);
}

void LiveReception::InfluxStart() {
  auto influx = std::make_unique<InfluxUploader>(link_.capture_folder, *influx_url_, influx_token_,
                                                 version_, extra_ca_file_);
  if (const auto failure = influx->Open()) {
    InfluxFailed(*failure);
    return;
  }
  influx_ = std::move(influx);
  connect(influx_.get(), &InfluxUploader::Answered, this, &LiveReception::InfluxShow);
  connect(influx_.get(), &InfluxUploader::Failed, this,
          [this](const QString& why) { InfluxFailed(why.toStdString()); });
}

void LiveReception::InfluxAdd(const LiveArrival& arrival) {
  TelemetryRecord record;
  // Frames with no stored record, or with no time for it, add nothing. The record buffer and the
  // entry members are reused from frame to frame.
  for (const LiveFrameResult& frame : arrival.frames) {
    if (!frame.record) continue;
    const std::optional<std::int64_t> ms = state_.records.TimeMs(*frame.record);
    if (!ms) continue;
    state_.records.SlotRead(*frame.record, record);
    std::span<const AlarmEvent> changes;
    const LimitsTable* limits = nullptr;
    if (influx_alarms_) {
      // The changes are cleared per record, so each entry carries only its own alarm changes. The
      // number counts the records evaluated. Without limits, the changes stay empty and limits
      // stays null.
      influx_alarms_->changes.clear();
      influx_alarms_->watch.Evaluate(record, ++influx_alarms_->number, influx_alarms_->changes);
      changes = influx_alarms_->changes;
      limits = &influx_alarms_->limits;
    }
    if (InfluxRecordEntry(influx_entry_, influx_lines_, influx_points_, *ms, record,
                          InfluxSource::Modem, InfluxStation(record.observer, record.source_call),
                          changes, limits)) {
      // Only records for which InfluxRecordEntry returns true are queued.
      influx_->Add(influx_entry_);
    }
  }
}

void LiveReception::InfluxShow() {
  const ShareStatus status = influx_->Status();
  const auto now = std::chrono::steady_clock::now();
  // The same rule as SharingShow: a new answer is always shown, and otherwise a changed status at
  // most once a minute.
  if (status.last_answer == influx_shown_.last_answer &&
      (status == influx_shown_ || now - influx_shown_at_ < std::chrono::minutes(1))) {
    return;
  }
  influx_shown_ = status;
  influx_shown_at_ = now;
  std::string text = "InfluxDB: " + std::to_string(status.depth) + " records queued, last answer " +
                     (status.last_answer.empty() ? "none" : status.last_answer) +
                     ", last written " +
                     (status.last_shared ? SidsTimestampText(*status.last_shared) : "never");
  run_command_([this, &text] { hooks_.StatusSet(text); });
}

void LiveReception::InfluxFailed(const std::string& why) {
  if (!influx_failures_told_.insert(why).second) return;
  const std::string text = "InfluxDB: " + why;
  run_command_([this, &text] { hooks_.StatusSet(text); });
}

void LiveReception::ArrivalShow(const LiveArrival& arrival) {
  // One refresh for the whole arrival: the panel ends in the same state as after one per frame.
  if (arrival.AnyDecoded()) hooks_.PanelRefreshLive();
  const std::string path = arrival.capture_path.string();
  for (const LiveFrameResult& frame : arrival.frames) {
    const DailyCaptureOutcome& capture = frame.capture;
    // Each frame gets its own status line, such as "412 bytes has been added to" and the path.
    // Each line replaces the one before, so the last frame's line stays in view.
    std::string status = std::to_string(capture.byte_count);
    if (capture.failure) {
      status.append(" bytes could not be added to ").append(path).append(": ");
      status.append(*capture.failure);
    } else {
      status.append(" bytes has been added to ").append(path);
    }
    hooks_.StatusSet(status);
  }
  // The reason records stopped stays in view rather than the capture line that followed it.
  if (arrival.AnyRefused()) hooks_.StatusSet(RecordLimitMessage(state_.records.Limit()));
}

}  // namespace zavaz3
