// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command/LiveAlarms.h"

#include <QProcessEnvironment>

namespace zavaz3 {

namespace {

// How long the stop waits for a program that still runs before it is ended.
constexpr int kFinishWaitMs = 5000;

}  // namespace

// The table is kept by reference and must outlive this object; in LiveAlarms, limits_ is declared
// before program_, so it is destroyed after it.
AlarmProgram::AlarmProgram(std::string program, const LimitsTable& limits, char decimal_separator,
                           std::function<void(const std::string&)> tell)
    : program_(std::move(program)),
      limits_(limits),
      decimal_separator_(decimal_separator),
      tell_(std::move(tell)) {}

// A second Finish after Close tells nothing: process_ is already null and the queue is empty.
AlarmProgram::~AlarmProgram() {
  Finish();
}

void AlarmProgram::Push(AlarmEvent event) {
  // A false return is told, naming AlarmQueue::kLimit, on each such push.
  if (!waiting_.Push(std::move(event))) {
    tell_("more than " + std::to_string(AlarmQueue::kLimit) + " alarm events wait for " + program_ +
          ": the oldest are dropped");
  }
  // Only one program runs at a time; while one runs, Ended or a failed start pulls the next event.
  if (!process_) StartNext();
}

void AlarmProgram::StartNext() {
  // After Finish, no new program starts, even when a finished signal comes late.
  if (stopping_) return;
  const std::optional<AlarmEvent> event = waiting_.Pop();
  if (!event) return;
  // The child gets the whole system environment; an event variable of the same name replaces the
  // inherited one.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const auto& [name, value] : AlarmEnvironment(*event, limits_, decimal_separator_)) {
    environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
  }
  // A fresh QProcess for each event.
  process_ = std::make_unique<QProcess>();
  process_->setProcessEnvironment(environment);
  process_->setProgram(QString::fromLocal8Bit(program_));  // run as it is: no shell, no arguments
  process_->setStandardInputFile(QProcess::nullDevice());
  // Its standard output may be ours, carrying an output: only its messages come through.
  process_->setStandardOutputFile(QProcess::nullDevice());
  // With standard output sent to the null device, only the child's standard error reaches ours.
  process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // The process is the context object, so both connections end when it is deleted, and `this` is
  // not called after that.
  QObject::connect(process_.get(), &QProcess::finished, process_.get(),
                   [this](int code, QProcess::ExitStatus status) { Ended(code, status); });
  QObject::connect(process_.get(), &QProcess::errorOccurred, process_.get(),
                   [this](QProcess::ProcessError error) {
                     // Other errors are followed by the finished signal, where Ended tells them; a
                     // failed start emits no finished signal, so it is handled here.
                     if (error != QProcess::FailedToStart) return;
                     tell_("cannot run " + program_ + ": " +
                           process_->errorString().toLocal8Bit().toStdString());
                     // Left from its own signal, then the next event's turn.
                     process_.release()->deleteLater();
                     StartNext();
                   });
  process_->start();
}

void AlarmProgram::Ended(int exit_code, QProcess::ExitStatus status) {
  if (status == QProcess::CrashExit) {
    tell_(program_ + " ended by a signal");
  } else if (exit_code != 0) {
    tell_(program_ + " failed with exit status " + std::to_string(exit_code));
  }
  // The QProcess is still emitting its signal, so the event loop deletes it later; process_ is
  // null at once, so StartNext and Push see nothing running.
  process_.release()->deleteLater();
  StartNext();
}

void AlarmProgram::Finish() {
  // This is set first, so Ended, if it runs inside the wait below, starts nothing new.
  stopping_ = true;
  // The wait may be what finds that a start failed: its error signal tells that and lets the
  // process go, and it never ran.
  if (process_ && !process_->waitForFinished(kFinishWaitMs) && process_ &&
      process_->error() != QProcess::FailedToStart) {
    // The wait timed out on a child that still runs; the reset below destroys the QProcess, which
    // ends it.
    tell_(program_ + " still ran at the stop and was ended");
  }
  process_.reset();
  // Events never handed to the program are counted, then dropped.
  if (waiting_.Size() > 0) {
    tell_(std::to_string(waiting_.Size()) + " alarm events were not handed to " + program_ +
          " before the stop");
    while (waiting_.Pop()) {
    }
  }
}

// watch_ is initialized from limits_ after it, because limits_ is declared first.
LiveAlarms::LiveAlarms(LimitsTable limits, char decimal_separator,
                       std::function<void(const std::string&)> tell)
    : limits_(std::move(limits)), decimal_separator_(decimal_separator), tell_(std::move(tell)) {}

std::optional<std::string> LiveAlarms::Open(const std::string& path,
                                            std::ostream* standard_output) {
  // A second Open replaces the earlier LiveCsv.
  csv_.emplace(AlarmCsvHeaderWrite);
  std::optional<std::string> failure = csv_->Open(path, standard_output);
  // The name is kept here because LiveCsv::Name is empty once its file is closed.
  csv_name_ = csv_->Name();
  return failure;
}

void LiveAlarms::ProgramUse(const std::string& program) {
  // A new program replaces the old one, whose destructor runs Finish.
  program_ = std::make_unique<AlarmProgram>(program, limits_, decimal_separator_, tell_);
}

void LiveAlarms::WatcherUse(std::function<void(const AlarmEvent&)> watcher) {
  watcher_ = std::move(watcher);
}

RecordLevels LiveAlarms::Evaluate(const TelemetryRecord& record, std::int64_t number) {
  // Cleared for each record, so Changes() holds only this record's events.
  events_.clear();
  const RecordLevels levels = watch_.Evaluate(record, number, events_);
  for (AlarmEvent& event : events_) {
    if (csv_) {
      AlarmCsvRowText(line_, event, limits_, decimal_separator_);
      // A write failure is told for each event and does not keep the event from the watcher or the
      // program.
      if (const auto failure = csv_->AppendLine(line_)) {
        tell_("cannot write " + csv_->Name() + ": " + *failure);
      }
    }
    if (watcher_) watcher_(event);
    if (program_) program_->Push(event);
  }
  return levels;
}

std::optional<std::string> LiveAlarms::Reopen() {
  // Without Open there is no file, so there is no failure to report.
  return csv_ ? csv_->Reopen() : std::nullopt;
}

void LiveAlarms::Close() {
  // The program is finished before the CSV is closed; program_ is kept, so the destructor's later
  // Finish does nothing.
  if (program_) program_->Finish();
  if (csv_) csv_->Close();
}

}  // namespace zavaz3
