// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTimer>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/command/Command.h"
#include "app/command/LiveAlarms.h"
#include "app/command/LiveCsv.h"
#include "app/command/LiveOptions.h"
#include "app/command/ServiceStatus.h"
#include "app/command/TerminalHooks.h"
#include "core/Clock.h"
#include "core/SessionState.h"
#include "http/InfluxUploader.h"
#include "http/SidsUploader.h"
#include "http/TelemetryPoller.h"
#include "influx/InfluxLines.h"
#include "output/OutputFile.h"
#include "platform/KissSource.h"
#include "sources/LiveArrival.h"
#include "web/LiveFeed.h"

namespace zavaz3 {

// An unattended receiver on a live KISS link (TCP or serial): every frame is decoded, its row
// appended to the CSV and its line to the monitor at once, and its bytes to the daily capture
// file. It keeps no more records than one arrival holds, so it runs for months in the same
// memory. A link that ends, or stays silent past the idle timeout, is tried again by itself.
// Instead of a link it can poll SatNOGS DB: the new frames of each poll go the same way as the
// frames of an arrival, with their times in the DB, and the export the poller keeps is their
// capture.
class LiveRun {
 public:
  // uploader: set when every frame received is shared too.
  LiveRun(CommandIo& io, const LiveOptions& options, std::filesystem::path capture_folder,
          KissSource& source, SidsUploader* uploader = nullptr);
  LiveRun(CommandIo& io, const LiveOptions& options, TelemetryPoller& poller);

  // Checks each record against the limits (before Open): the alarm CSV and the program of the
  // options get the changes of level.
  void AlarmsUse(LimitsTable limits);
  // Tells the station's page every record, change of alarm level, state of the link and answer
  // of the sharing (after AlarmsUse).
  void FeedUse(LiveFeed& feed);
  // Posts every record to InfluxDB too, with the alarm changes it causes (before Open): tagged
  // source=modem from a link, satnogs from the polls of SatNOGS DB.
  void InfluxUse(InfluxUploader& influx);
  // Opens the CSV and the monitor; false, with the reason told, when the CSV cannot be written.
  bool Open();
  // Run() then tells the service manager how the receiver is: ready once the first connection
  // attempt started, alive every half watchdog interval from the event loop, the status when it
  // changes, and stopping on the way out.
  void ServiceTell(ServiceNotifier& notifier, std::optional<std::chrono::microseconds> watchdog);
  // Receives until Stop(); returns the exit status: 1 when anything could not be written.
  int Run();
  void Stop();
  // Closes the CSV and the monitor and opens them again (after log rotation).
  void Reopen();
  // The frames waiting to be shared, or nothing when the run does not share.
  std::optional<std::int64_t> SharingDepth() const;

 private:
  class Hooks;
  friend class Hooks;

  void Attempt();
  void Connected();
  void Ended(std::string_view why);
  void IdleTimedOut();
  void Arrived(const QByteArray& bytes);
  void Polled(const PollResult& poll);
  // The CSV rows, the record limit and the daily capture entries of an arrival.
  void ArrivalTell(const LiveArrival& arrival);
  void CaptureTell(const std::string& path, const DailyCaptureOutcome& capture);
  // The label of the run's first record, once there is one.
  std::string FirstRecordLabel(const RecordStore& records);
  void StatusTell();
  // The link's state, and those of the sharing's and InfluxDB's queues, to the page.
  void LinkFeed();
  void QueuesFeed();
  void QueuesAnswered();
  void MonitorOpen();
  void MonitorCheck();
  // Tells a failure once for each cause (what failed and why) and marks the run failed.
  void Failed(std::string_view action, const std::string& what, const std::string& reason);
  void TellOnce(const std::string& told);
  // With -v: the sharing's queue, last answer and last frame shared, when they changed enough.
  void ShareTell();
  // The record's entry in InfluxDB's queue; the entries of an arrival are committed together.
  void InfluxAdd(const TelemetryRecord& record, std::int64_t time_ms);
  void InfluxCommit();
  // With -v: InfluxDB's queue and last answer, as ShareTell tells the sharing's.
  void InfluxTell();

  CommandIo& io_;
  const LiveOptions& options_;
  KissSource* source_ = nullptr;       // the link; or
  TelemetryPoller* poller_ = nullptr;  // SatNOGS DB
  QObject* context_;                   // the one of them that there is
  bool failed_ = false;
  std::set<std::string> told_;
  LiveCsv csv_;
  TelemetryRecord csv_record_;            // the record of a CSV row, its strings reused
  std::vector<RecordView> feed_records_;  // an arrival's records for the page, its room reused
  std::optional<OutputFile> monitor_;
  std::unique_ptr<LiveAlarms> alarms_;
  std::int64_t decoded_ = 0;  // in this run
  bool limit_told_ = false;
  // The last capture told: frames of one size going to one file are told once in a row.
  std::optional<std::pair<std::string, DailyCaptureOutcome>> capture_told_;
  std::string source_label_;  // of the run's first record: it names the daily capture files
  SessionState state_;
  SystemClockSource clock_;
  std::unique_ptr<TerminalHooks> hooks_;
  LiveLink link_;
  QTimer retry_;
  QTimer idle_;
  int failures_ = 0;  // attempts that ended without a connection since the last connection
  ServiceNotifier* service_ = nullptr;
  QTimer watchdog_;
  QTimer status_due_;  // a changed status held back by the notifier's pause
  bool connected_ = false;
  std::optional<std::chrono::system_clock::time_point> last_frame_;
  SidsUploader* uploader_;
  LiveFeed* feed_ = nullptr;
  std::int64_t frames_ = 0;  // used since the start, as the page counts them
  ShareStatus share_told_;
  std::chrono::steady_clock::time_point share_told_at_;
  InfluxUploader* influx_ = nullptr;
  InfluxLines influx_points_;
  std::string influx_entry_;
  std::string influx_lines_;
  ShareStatus influx_told_;
  std::chrono::steady_clock::time_point influx_told_at_;
};

}  // namespace zavaz3
