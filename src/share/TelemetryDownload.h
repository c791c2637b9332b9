// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "share/ExportMerge.h"
#include "share/TelemetryFetch.h"

namespace zavaz3 {

// What the DB answered to one GET.
struct PageAnswer {
  int status = 0;           // 0: no answer (network error)
  std::string failure;      // why none came
  std::string retry_after;  // the Retry-After header
  std::string link;         // the Link header
  std::string body;
};

inline constexpr int kFetchNetworkRetries = 3;
inline constexpr std::chrono::seconds kFetchDefaultWait{60};

// The pages of the ranges to fetch, one GET at a time, in order: each range follows its `next`
// links until there is none. The frames of range k go to spools[k], as export lines, newest
// first. The transport is the caller's, and so is the time.
class TelemetryDownload {
 public:
  enum class Next : std::uint8_t {
    Get,      // get Url() now
    Wait,     // get Url() after `wait`
    Done,     // every range complete
    Refused,  // 401 or 403: the token was refused
    Failed,   // no answer after the retries, or an answer that is no page
  };
  struct Step {
    Next next = Next::Get;
    std::chrono::milliseconds wait{0};
    std::string message;  // what to tell: why it waits, why it failed
  };

  TelemetryDownload(std::string db_url, std::int64_t norad, std::vector<FetchRange> ranges,
                    std::vector<std::ostream*> spools);

  // The first step: Get, or Done when there is no range.
  Step Start();
  const std::string& Url() const { return url_; }
  // The answer to the GET of Url(); jitter in [0, 1) for a pause.
  Step Answered(const PageAnswer& answer, double jitter);

  int Pages() const { return pages_; }
  std::int64_t Frames() const { return frames_; }
  // The time of the last frame fetched: how far it has come.
  const std::string& Reached() const { return reached_; }
  // Ranges whose last page came.
  std::size_t RangesComplete() const { return range_; }
  const std::vector<FetchRange>& Ranges() const { return ranges_; }

 private:
  Step RangeStart();

  std::string db_url_;
  std::int64_t norad_;
  std::vector<FetchRange> ranges_;
  std::vector<std::ostream*> spools_;
  std::size_t range_ = 0;
  std::string url_;
  int failures_ = 0;  // network errors in a row
  int pages_ = 0;
  std::int64_t frames_ = 0;
  std::string reached_;
};

// What goes into FILE when the download ended: the file held and every range that is complete,
// and of a range that is not, what leaves no gap (an older range, or anything when nothing was
// held). Gives, for each spool, whether it goes into FILE.
std::vector<bool> SpoolsMerged(const TelemetryDownload& download, bool held);

}  // namespace zavaz3
