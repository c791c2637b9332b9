// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/command/LiveCsv.h"
#include "limits/AlarmWatch.h"

namespace zavaz3 {

// Runs a program for each alarm event, one at a time and beside the event loop: the event goes
// into its environment, never into its command line, and no shell reads it. Events that come
// while it runs wait in order.
class AlarmProgram {
 public:
  // `tell` gets each failure in words; the caller tells each once.
  AlarmProgram(std::string program, const LimitsTable& limits, char decimal_separator,
               std::function<void(const std::string&)> tell);
  ~AlarmProgram();
  AlarmProgram(const AlarmProgram&) = delete;
  AlarmProgram& operator=(const AlarmProgram&) = delete;

  void Push(AlarmEvent event);
  // Waits a few seconds for the program that runs; events still waiting are told and left.
  void Finish();

 private:
  void StartNext();
  void Ended(int exit_code, QProcess::ExitStatus status);

  std::string program_;
  const LimitsTable& limits_;
  char decimal_separator_;
  std::function<void(const std::string&)> tell_;
  AlarmQueue waiting_;
  std::unique_ptr<QProcess> process_;
  bool stopping_ = false;
};

// What `zavaz3 live` does with the limits: each record is evaluated as it is decoded, each
// change of level appended to the alarm CSV at once (as the records' CSV is) and handed to the
// --on-alarm program.
class LiveAlarms {
 public:
  LiveAlarms(LimitsTable limits, char decimal_separator,
             std::function<void(const std::string&)> tell);

  // Opens the alarm CSV ("-": standard_output); the reason when it cannot be written.
  std::optional<std::string> Open(const std::string& path, std::ostream* standard_output);
  void ProgramUse(const std::string& program);
  // Every change of level goes to `watcher` too (the station's page).
  void WatcherUse(std::function<void(const AlarmEvent&)> watcher);
  // The record's levels, once its changes are written and handed on.
  RecordLevels Evaluate(const TelemetryRecord& record, std::int64_t number);
  // The changes of level of the record last evaluated.
  const std::vector<AlarmEvent>& Changes() const { return events_; }
  const LimitsTable& Table() const { return limits_; }
  std::optional<std::string> Reopen();
  void Close();
  const std::string& CsvName() const { return csv_name_; }

 private:
  LimitsTable limits_;
  char decimal_separator_;
  std::function<void(const std::string&)> tell_;
  AlarmWatch watch_{limits_};
  std::vector<AlarmEvent> events_;
  std::string line_;
  std::optional<LiveCsv> csv_;
  std::string csv_name_;
  std::unique_ptr<AlarmProgram> program_;
  std::function<void(const AlarmEvent&)> watcher_;
};

}  // namespace zavaz3
