// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/StationSettings.h"
#include "core/Clock.h"
#include "core/DisplayHooks.h"
#include "core/SessionState.h"
#include "http/InfluxUploader.h"
#include "http/SidsUploader.h"
#include "influx/InfluxLines.h"
#include "limits/AlarmWatch.h"
#include "limits/Limits.h"
#include "platform/TcpKissClient.h"
#include "sources/LiveArrival.h"

class QCheckBox;
class QLabel;
class QTimer;

namespace zavaz3 {

class Lamp;
class RecordNavigator;

// The widgets that the live client drives: the TCP client row; and the navigator it reads.
struct LiveWidgets {
  QCheckBox* toggle;           // Check5
  Lamp* lamp;                  // Shape10
  QLabel* label;               // Label2
  QTimer* poll_timer;          // Timer1, 1000 ms, running from start
  RecordNavigator* navigator;  // HScroll1: the record the panel shows names the daily files
};

// Runs a step as a command of the window: the widget updates it gathers are shown at its end.
using CommandRunner = std::function<void(const std::function<void()>& step)>;

// The window's live KISS client: the TCP client toggle, the connection lamp, label and poll
// timer, wired to the socket and to the live frame steps. A connection that ends by itself is
// only shown; the user switches the toggle off and on to connect again.
class LiveReception : public QObject {
  Q_OBJECT

 public:
  // Daily capture files go to capture_folder.
  LiveReception(LiveWidgets widgets, SessionState& state, DisplayHooks& hooks,
                CommandRunner run_command, std::filesystem::path capture_folder);

  // The KISS server named by conf.ini; what it does not name fails the connect at once.
  void SetRemote(std::optional<std::string> host, std::optional<std::int32_t> port);
  const std::optional<std::string>& RemoteHost() const { return remote_host_; }
  const std::optional<std::int32_t>& RemotePort() const { return remote_port_; }

  // Tests pass a fixed clock and their own folder.
  void SetClock(ClockSource& clock) { link_.clock = &clock; }
  void SetCaptureFolder(std::filesystem::path folder) { link_.capture_folder = std::move(folder); }
  const std::filesystem::path& CaptureFolder() const { return link_.capture_folder; }
  TcpKissClient& Client() { return client_; }

  void TcpClientToggled(bool on);
  void ConnectionPollTick();

  // With SHARE=yes in the settings, every frame received while the client runs is shared: it is
  // queued in the capture folder and posted to the SiDS server beside reception. What sharing
  // lacks, or why it cannot start, is told on the status line. extra_ca_file: certificates
  // trusted besides the system's; empty: none.
  void SetSharing(const StationSettings& station, std::string version, std::string extra_ca_file);
  // The sharing, once the client started it.
  SidsUploader* Uploader() { return uploader_.get(); }

  // The window's limits: the records posted to InfluxDB take the changes of alarm level they
  // make among the records received, as zavaz3 live posts them.
  void UseLimits(const LimitsTable& limits);
  // With INFLUX_URL in the settings, every record received while the client runs is posted to
  // InfluxDB's write API there, through a queue in the capture folder, beside reception; the
  // token (may be empty) is sent with each request. Answers and failures are told on the status
  // line as the sharing's are.
  void SetInflux(std::string url, std::string token, std::string version,
                 std::string extra_ca_file);
  // The posting to InfluxDB, once the client started it.
  InfluxUploader* Influx() { return influx_.get(); }

 private:
  // Shows the socket state on the lamp and the label; the label's tool tip names the server
  // and why a connection ended.
  void ConnectionStateShow();
  void DataArrived(const QByteArray& bytes);
  // The panel once for the arrival, then a status line for each daily capture entry; the record
  // limit last, so that it stays in view.
  void ArrivalShow(const LiveArrival& arrival);
  void SharingStart();
  // The queue, the last answer and the last frame shared, when the answer changed or once a
  // minute.
  void SharingShow();
  // A failure of the sharing, once for each.
  void SharingFailed(const std::string& why);
  void InfluxStart();
  // The entries of an arrival's records, committed together.
  void InfluxAdd(const LiveArrival& arrival);
  // As SharingShow and SharingFailed.
  void InfluxShow();
  void InfluxFailed(const std::string& why);

  LiveWidgets widgets_;
  SessionState& state_;
  DisplayHooks& hooks_;
  CommandRunner run_command_;
  std::optional<std::string> remote_host_;
  std::optional<std::int32_t> remote_port_;
  TcpKissClient client_;
  SystemClockSource system_clock_;
  LiveLink link_;
  std::optional<StationSettings> station_;  // set: share
  std::string version_;
  std::string extra_ca_file_;
  std::unique_ptr<SidsUploader> uploader_;
  std::set<std::string> share_failures_told_;
  ShareStatus share_shown_;
  std::chrono::steady_clock::time_point share_shown_at_;
  std::optional<std::string> influx_url_;  // set: post to InfluxDB
  std::string influx_token_;
  std::unique_ptr<InfluxUploader> influx_;
  InfluxLines influx_points_;
  std::string influx_entry_;
  std::string influx_lines_;
  // The levels of the records received, for InfluxDB's alarm points: the watch reads the table.
  struct InfluxAlarms {
    explicit InfluxAlarms(LimitsTable table) : limits(std::move(table)), watch(limits) {}
    LimitsTable limits;
    AlarmWatch watch;
    std::vector<AlarmEvent> changes;
    std::int64_t number = 0;  // of the record last evaluated
  };
  std::unique_ptr<InfluxAlarms> influx_alarms_;
  std::set<std::string> influx_failures_told_;
  ShareStatus influx_shown_;
  std::chrono::steady_clock::time_point influx_shown_at_;
};

}  // namespace zavaz3
