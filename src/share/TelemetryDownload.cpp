// SPDX-License-Identifier: GPL-3.0-or-later
#include "share/TelemetryDownload.h"

#include "share/RetryRule.h"

namespace zavaz3 {

TelemetryDownload::TelemetryDownload(std::string db_url, std::int64_t norad,
                                     std::vector<FetchRange> ranges,
                                     std::vector<std::ostream*> spools)
    : db_url_(std::move(db_url)),
      norad_(norad),
      ranges_(std::move(ranges)),
      spools_(std::move(spools)) {}

TelemetryDownload::Step TelemetryDownload::Start() {
  range_ = 0;
  return RangeStart();
}

TelemetryDownload::Step TelemetryDownload::RangeStart() {
  if (range_ >= ranges_.size()) return {Next::Done, {}, {}};
  url_ = TelemetryUrl(db_url_, norad_, ranges_[range_]);
  return {Next::Get, {}, {}};
}

TelemetryDownload::Step TelemetryDownload::Answered(const PageAnswer& answer, double jitter) {
  if (answer.status == 401 || answer.status == 403) {
    return {
        Next::Refused, {}, "the token was refused (HTTP " + std::to_string(answer.status) + ")"};
  }
  if (answer.status == 429) {
    const auto wait = RetryAfterParsed(answer.retry_after, std::chrono::system_clock::now())
                          .value_or(kFetchDefaultWait);
    return {Next::Wait, wait,
            "the server asks to wait " + std::to_string(wait.count()) + " s (HTTP 429); waiting"};
  }
  if (answer.status == 0 || answer.status >= 500) {
    const std::string why =
        answer.status == 0 ? answer.failure : "HTTP " + std::to_string(answer.status);
    if (++failures_ > kFetchNetworkRetries) {
      return {Next::Failed,
              {},
              why + "; gave up after " + std::to_string(kFetchNetworkRetries) + " retries"};
    }
    const auto wait = RetryPause(failures_, jitter, std::nullopt);
    return {Next::Wait, wait,
            why + "; trying again in " + std::to_string((wait.count() + 999) / 1000) + " s"};
  }
  if (answer.status < 200 || answer.status > 299) {
    return {Next::Failed, {}, "the server answered HTTP " + std::to_string(answer.status)};
  }
  failures_ = 0;
  const TelemetryPage page = TelemetryPageParsed(answer.body, answer.link);
  if (!page.error.empty()) return {Next::Failed, {}, page.error + " at " + url_};
  std::ostream& spool = *spools_[range_];
  for (const ExportLine& line : page.lines) spool << line.text << '\n';
  if (!spool) return {Next::Failed, {}, "cannot keep the frames fetched: write error"};
  ++pages_;
  frames_ += static_cast<std::int64_t>(page.lines.size());
  if (!page.lines.empty()) reached_ = std::string(page.lines.back().Time());
  if (!page.next.empty()) {
    url_ = page.next;
    return {Next::Get, {}, {}};
  }
  ++range_;
  return RangeStart();
}

std::vector<bool> SpoolsMerged(const TelemetryDownload& download, bool held) {
  std::vector<bool> merged;
  for (std::size_t k = 0; k < download.Ranges().size(); ++k) {
    merged.push_back(k < download.RangesComplete() || !held || !download.Ranges()[k].newer);
  }
  return merged;
}

}  // namespace zavaz3
