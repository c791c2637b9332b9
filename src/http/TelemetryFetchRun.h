// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTemporaryFile>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "http/HttpExchange.h"
#include "share/TelemetryDownload.h"

namespace zavaz3 {

// What `zavaz3 fetch` and the window's download are asked to do.
struct FetchRequest {
  std::filesystem::path file;  // the export to make or bring up to date
  std::int64_t norad = 0;
  std::optional<SysSeconds> since;
  std::optional<SysSeconds> until;
  std::string db_url = std::string(kDefaultDbUrl);
  std::string token;          // never shown
  std::string extra_ca_file;  // certificates trusted besides the system's; empty: none
  // false: a FILE to which the pages add no line is left as it is, not written again (a
  // receiver that polls asks for the newest second it holds each time).
  bool rewrite_unchanged = true;
};

// The clocks a download reads and how it pauses: the real ones unless a test passes its own, so
// that half an hour of pauses takes none.
struct FetchClocks {
  std::function<std::chrono::system_clock::time_point()> wall = [] {
    return std::chrono::system_clock::now();
  };
  std::function<std::chrono::steady_clock::time_point()> steady = [] {
    return std::chrono::steady_clock::now();
  };
  // Starts the single-shot timer whose timeout ends a pause of `wait`.
  std::function<void(QTimer& timer, std::chrono::milliseconds wait)> pause =
      [](QTimer& timer, std::chrono::milliseconds wait) { timer.start(wait); };
};

// How a download ended.
struct FetchOutcome {
  enum class Kind : std::uint8_t { Done, NothingToFetch, Refused, Failed, Cancelled };
  Kind kind = Kind::Done;
  std::string message;            // why it did not complete
  std::string cause;              // the same in words that do not change from one try to the next
  std::chrono::seconds asked{0};  // ended on a 429: the wait the server asked for
  std::int64_t fetched = 0;       // frames in the pages that came
  MergeCounts merged;             // the lines FILE holds now, and the duplicates left out
  bool file_written = false;      // FILE was replaced by the merge
  std::string file_failure;       // FILE could not be read or written: why
  std::filesystem::path apart;    // frames fetched that would leave a gap in FILE, kept here
};

// Downloads a satellite's frames from SatNOGS DB's telemetry API, a page at a time, and merges
// them into the export FILE, which is replaced only once the merge is complete (OutputFile).
// Frames that would leave a gap (the newer frames of a download that stopped part way) go to
// FILE.part instead, so that the next run asks for them again. The token goes to the DB URL's
// origin only: neither a `next` link nor a move of the server's takes it anywhere else.
class TelemetryFetchRun : public QObject {
  Q_OBJECT

 public:
  explicit TelemetryFetchRun(FetchRequest request, FetchClocks clocks = {},
                             QObject* parent = nullptr);
  ~TelemetryFetchRun() override;

  // Starts; Finished comes once it ended, also when nothing was to be fetched.
  void Start();
  // Ends the download; what came so far is merged as after a failure.
  void Cancel();
  // Before Start: `watch` is told each line written into FILE, newest first, and whether FILE
  // held it before.
  using MergeWatch = std::function<void(bool held, std::string_view line)>;
  void MergeWatchSet(MergeWatch watch) { merge_watch_ = std::move(watch); }

  const TelemetryDownload* Download() const { return download_.get(); }

 signals:
  // After each page: pages, frames, the time reached ("YYYY-MM-DD HH:MM:SS").
  void Progressed(int pages, qint64 frames, const QString& reached);
  // A line to tell: a wait asked by the server, a retry.
  void Told(const QString& line);
  void Finished(const zavaz3::FetchOutcome& outcome);

 private:
  void Get();
  void Answered(const HttpAnswer& answer);
  void Stepped(const TelemetryDownload::Step& step);
  void Finish(FetchOutcome::Kind kind, const std::string& message,
              const TelemetryDownload::Step& step = {});

  FetchRequest request_;
  FetchClocks clocks_;
  bool held_ = false;
  std::string line_end_ = "\n";
  std::vector<std::unique_ptr<QTemporaryFile>> spool_files_;
  std::vector<std::unique_ptr<std::fstream>> spools_;
  std::unique_ptr<TelemetryDownload> download_;
  HttpExchange http_;
  QTimer wait_;
  std::mt19937 random_;
  bool finished_ = false;
  MergeWatch merge_watch_;
};

}  // namespace zavaz3
