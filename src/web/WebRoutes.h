// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "history/CaptureHistory.h"
#include "limits/AlarmWatch.h"
#include "web/LiveFeed.h"

namespace zavaz3 {

// The records kept before (the daily captures, or the export a run that polls SatNOGS DB
// keeps), as the page asks for them: CaptureHistory, or a fake in tests. Called from the
// server's query thread, one call at a time.
class WebHistory {
 public:
  virtual ~WebHistory() = default;
  virtual std::optional<std::int64_t> Oldest() = 0;
  virtual HistorySeries Series(int k, std::int64_t from, std::int64_t to, int points) = 0;
  virtual HistoryText RecordsCsv(std::int64_t from, std::int64_t to, char decimal_separator,
                                 const TextSink& write) = 0;
  virtual HistoryAlarms Alarms(std::int64_t from, std::int64_t to, const LimitsTable& limits) = 0;
};

// The records of the sources (the daily captures of a folder, or an export) as the page reads
// them.
class CaptureHistoryPages : public WebHistory {
 public:
  explicit CaptureHistoryPages(std::vector<HistorySource> sources) : history_(std::move(sources)) {}
  std::optional<std::int64_t> Oldest() override { return history_.Oldest(); }
  HistorySeries Series(int k, std::int64_t from, std::int64_t to, int points) override {
    return history_.Series(k, from, to, points);
  }
  HistoryText RecordsCsv(std::int64_t from, std::int64_t to, char decimal_separator,
                         const TextSink& write) override {
    return history_.RecordsCsv(from, to, decimal_separator, write);
  }
  HistoryAlarms Alarms(std::int64_t from, std::int64_t to, const LimitsTable& limits) override {
    return history_.Alarms(from, to, limits);
  }

 private:
  CaptureHistory history_;
};

// Where an answer that takes time goes: the status line once, then the body a piece at a time.
class WebStream {
 public:
  virtual ~WebStream() = default;
  virtual void Begin(int status, std::string_view content_type) = 0;
  // Waits while the client is far behind; false once it is gone, and the work should stop.
  virtual bool Write(std::string_view bytes) = 0;
};

struct WebRequest {
  std::string_view method;  // "GET"
  std::string_view target;  // "/api/series?parameter=battery_volt"
  std::string_view last_event_id;
};

// What the server does with a request.
struct WebAnswer {
  enum class Kind : std::uint8_t {
    Whole,   // status, type and body now
    Events,  // the event stream, starting after `events_after` (nothing: with "latest")
    Later,   // `later` runs on the query thread and writes the answer
  };
  Kind kind = Kind::Whole;
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::uint64_t> events_after;
  std::function<void(WebStream&)> later;
};

// The station's page and its data: what each request gets. It serves only what it makes: the
// page's files built into the program and the answers below; no path reaches a file.
class WebRoutes {
 public:
  static constexpr int kDefaultPoints = 1000;
  static constexpr int kMostPoints = 10000;

  // `history` may be null (no answers from the daily captures); `now_ms` gives the time;
  // `picture` is the camera picture's file (the one the window assembles), empty for none.
  WebRoutes(LiveFeed& feed, WebHistory* history, std::function<std::int64_t()> now_ms,
            std::filesystem::path picture = {});

  WebAnswer Answer(const WebRequest& request) const;

 private:
  WebAnswer Series(const struct RequestTarget& target) const;
  WebAnswer RecordsCsv(const struct RequestTarget& target) const;
  WebAnswer Alarms(const struct RequestTarget& target) const;

  LiveFeed& feed_;
  WebHistory* history_;
  std::function<std::int64_t()> now_ms_;
  std::filesystem::path picture_;
  std::string parameters_json_;
};

// An answer of that status with a short JSON body {"error": why}.
WebAnswer WebError(int status, std::string_view why);

}  // namespace zavaz3
