// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <string>

#include "http/HttpExchange.h"
#include "http/HttpPostLink.h"
#include "influx/InfluxBatches.h"

namespace zavaz3 {

// Where the points go: the write API's URL, and the token sent with each batch.
struct InfluxTarget {
  std::string url;
  std::string token;          // empty: no Authorization header; never shown
  std::string extra_ca_file;  // certificates trusted besides the system's; empty: none
};

// How a run bears with a server that answers "later" (no answer, 408, 429, 5xx): the same batch
// is posted again after RetryPause's back-off (5, 10, 20, 40 s less a jitter, about a minute in
// all), or after the server's Retry-After up to longest_pause, until `attempts` of it failed.
struct InfluxWritePolicy {
  int attempts = 5;
  std::chrono::milliseconds longest_pause{300000};
  HttpLimits http{std::chrono::milliseconds(10000), std::chrono::milliseconds(60000), 4096};
  // Starts the single-shot timer whose timeout ends a pause of `wait`: tests pass their own, so
  // that a minute of pauses takes none.
  std::function<void(QTimer& timer, std::chrono::milliseconds wait)> pause =
      [](QTimer& timer, std::chrono::milliseconds wait) { timer.start(wait); };
};

// How a run ended.
struct InfluxWriteOutcome {
  enum class Kind : std::uint8_t {
    Done,        // every batch was answered: written, or its points refused (told)
    GaveUp,      // a batch was answered "later" at every attempt: the rest is not written
    SetupFault,  // the server refused the setup (database, token, URL): nothing more is posted
  };
  Kind kind = Kind::Done;
  std::int64_t points_written = 0;  // in batches the server took whole
  int batches_refused = 0;          // batches with points the server would not take
  std::string message;              // why the run stopped
};

// Posts batches of points to the write API one after another on one kept-alive connection
// (HttpPostLink). The next batch is built on a thread of its own while one is under way, so that
// building it holds up neither the batch being sent nor the answer. The token goes to the URL's
// server only: a move the server answers with is not followed.
class InfluxWriteRun : public QObject {
  Q_OBJECT

 public:
  // Called on another thread than the run's, one call at a time.
  using BatchSource = std::function<std::optional<InfluxBatch>()>;

  InfluxWriteRun(InfluxTarget target, BatchSource next, InfluxWritePolicy policy = {},
                 QObject* parent = nullptr);
  // Waits for a batch being built.
  ~InfluxWriteRun() override;

  // Starts; Finished comes once it ended, also when there was nothing to post.
  void Start();

 signals:
  // After each batch written: the points written so far, and the last record of the batch.
  void Progressed(qint64 points_written, int last_record);
  // A line to tell: a batch refused, an attempt that will be made again.
  void Told(const QString& line);
  void Finished(const zavaz3::InfluxWriteOutcome& outcome);

 private:
  void Post();
  // Starts building the batch after the current one.
  void BuildNext();
  void Answered(const HttpAnswer& answer);
  // The batch was answered for good: on to the next one.
  void Advance();
  void Finish(InfluxWriteOutcome::Kind kind, const std::string& message);
  std::string RecordsText() const;

  InfluxTarget target_;
  BatchSource next_batch_;
  InfluxWritePolicy policy_;
  std::string url_shown_;
  std::optional<InfluxBatch> current_;
  std::future<std::optional<InfluxBatch>> next_;
  int failures_ = 0;  // attempts of the current batch answered "later"
  InfluxWriteOutcome outcome_;
  HttpPostLink http_;
  QTimer wait_;
  std::mt19937 random_;
};

}  // namespace zavaz3
