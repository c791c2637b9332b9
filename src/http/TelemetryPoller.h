// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/TelemetryFetchRun.h"
#include "share/TelemetryPoll.h"
#include "sources/NewExportLines.h"

namespace zavaz3 {

// What a receiver that polls SatNOGS DB is asked to do.
struct PollRequest {
  FetchRequest fetch;  // the export kept, the satellite, the DB and its token; no times
  std::chrono::seconds interval = kPollDefault;
  std::optional<SysSeconds> start;  // where an export that holds no frame starts; nothing: a day
};

// What one poll brought.
struct PollResult {
  // The frames new to the export, as lines to decode, oldest first: only once the export that
  // holds them is written, so that none is handed on twice.
  std::vector<std::string> lines;
  bool complete = false;
  std::string tell;          // what to tell: a failure (once for each cause), or its end
  std::string file_failure;  // the export could not be read or written: why
};

// Polls SatNOGS DB for a satellite's frames: each poll brings the export up to date as `zavaz3
// fetch` does (TelemetryFetchRun) and hands on the lines it did not hold; the next poll comes
// after the interval (TelemetryPolls). The clocks are a test's where it passes its own.
class TelemetryPoller : public QObject {
  Q_OBJECT

 public:
  explicit TelemetryPoller(PollRequest request, FetchClocks clocks = {}, QObject* parent = nullptr);
  ~TelemetryPoller() override;

  // Polls at once, then after each interval.
  void Start();
  // No more polls. One under way ends without keeping what it fetched: the next start asks for
  // it again.
  void Stop();

  // "SatNOGS DB, NORAD 99999".
  std::string Name() const;
  // When the last poll that completed ended; nothing before one did.
  std::optional<std::chrono::system_clock::time_point> LastComplete() const {
    return last_complete_;
  }
  // Whether the last poll completed; nothing before the first one ended.
  std::optional<bool> LastPollComplete() const;
  // Why the last poll failed; empty when it did not.
  const std::string& LastFailure() const { return last_failure_; }

 signals:
  void Polled(const zavaz3::PollResult& result);
  // A wait within a poll: one the server asked for, or a retry.
  void Told(const QString& line);

 private:
  void Poll();
  void Finished(const FetchOutcome& outcome);

  PollRequest request_;
  FetchClocks clocks_;
  std::optional<TelemetryPolls> polls_;
  bool held_ = false;  // the export holds a frame
  std::unique_ptr<TelemetryFetchRun> run_;
  NewExportLines lines_;
  QTimer next_;
  bool stopped_ = false;
  std::optional<std::chrono::system_clock::time_point> last_complete_;
  std::string last_failure_;
};

}  // namespace zavaz3
