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
#include <string_view>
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
  std::string location;  // the Location header of a move that was not followed
};

// When an answer came: the wall clock turns a Retry-After date into a pause; pauses are measured
// on the steady clock, which a changed system time does not move.
struct FetchMoment {
  std::chrono::system_clock::time_point wall;
  std::chrono::steady_clock::time_point steady;
};

inline constexpr int kFetchNetworkRetries = 3;
inline constexpr std::chrono::seconds kFetchDefaultWait{60};
// The longest a download waits for a server that answers 429 with no page coming in between.
inline constexpr std::chrono::minutes kFetchLongestThrottle{30};

// The pages of the ranges to fetch, one GET at a time, in order: each range follows its `next`
// links until there is none. A `next` link to another origin than the DB URL's is not followed:
// the token goes with every GET, and only to the DB. The frames of range k go to spools[k], as
// export lines, newest first. The transport is the caller's, and so is the time.
class TelemetryDownload {
 public:
  enum class Next : std::uint8_t {
    Get,      // get Url() now
    Wait,     // get Url() after `wait`
    Done,     // every range complete
    Refused,  // 401 or 403: the token was refused
    Failed,   // no answer after the retries, 429 for too long, an answer that is no page, or a
              // link away from the DB
  };
  struct Step {
    Next next = Next::Get;
    std::chrono::milliseconds wait{0};
    std::string message;  // what to tell: why it waits, why it failed
    // Refused, Failed: what failed, in the same words each time it fails so (no counts, no
    // times), so that a caller that tries again tells each cause once.
    std::string cause;
    // Failed on a 429: the wait the server asked for, which a later attempt should honour.
    std::chrono::seconds asked{0};
  };

  TelemetryDownload(std::string db_url, std::int64_t norad, std::vector<FetchRange> ranges,
                    std::vector<std::ostream*> spools);

  // The first step: Get, or Done when there is no range.
  Step Start();
  const std::string& Url() const { return url_; }
  // The answer to the GET of Url(), which came at `now`; jitter in [0, 1) for a pause.
  Step Answered(const PageAnswer& answer, double jitter, FetchMoment now);

  int Pages() const { return pages_; }
  std::int64_t Frames() const { return frames_; }
  // The time of the last frame fetched: how far it has come.
  const std::string& Reached() const { return reached_; }
  // Ranges whose last page came.
  std::size_t RangesComplete() const { return range_; }
  const std::vector<FetchRange>& Ranges() const { return ranges_; }

 private:
  Step RangeStart();
  Step Throttled(const PageAnswer& answer, FetchMoment now);
  Step PageTaken(const PageAnswer& answer);
  // Why a link the server gave is not followed: it leads away from the DB's origin.
  std::optional<std::string> Away(std::string_view what, const std::string& link) const;

  std::string db_url_;
  std::int64_t norad_;
  std::vector<FetchRange> ranges_;
  std::vector<std::ostream*> spools_;
  std::size_t range_ = 0;
  std::string url_;
  int failures_ = 0;  // network errors in a row
  // The first 429 since the last page came.
  std::optional<std::chrono::steady_clock::time_point> throttled_since_;
  int pages_ = 0;
  std::int64_t frames_ = 0;
  std::string reached_;
};

// What goes into FILE when the download ended: the file held and every range that is complete,
// and of a range that is not, what leaves no gap (an older range, or anything when nothing was
// held). Gives, for each spool, whether it goes into FILE.
std::vector<bool> SpoolsMerged(const TelemetryDownload& download, bool held);

}  // namespace zavaz3
