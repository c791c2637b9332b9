// SPDX-License-Identifier: GPL-3.0-or-later
#include "share/TelemetryDownload.h"

#include "share/RetryRule.h"

namespace zavaz3 {

namespace {

// When the link has no origin that can be parsed, the message quotes the link itself.
std::string OriginText(const std::optional<UrlOrigin>& origin, const std::string& link) {
  return origin ? origin->Text() : "\"" + link + "\" (no server named)";
}

// Rounds up, so 1.2 s is shown as "2 s".
std::string Seconds(std::chrono::steady_clock::duration duration) {
  return std::to_string(std::chrono::ceil<std::chrono::seconds>(duration).count()) + " s";
}

// A step that ends the download; its cause is its message unless the caller sets one.
TelemetryDownload::Step Stopped(TelemetryDownload::Next next, std::string message) {
  // The fourth field, the cause, starts as the full message. Callers that want a shorter cause
  // overwrite it, as PageTaken does by leaving out the URL.
  return {next, {}, message, message, {}};
}

}  // namespace

// PageTaken writes to spools_[range_], so there must be one usable stream for each range.
TelemetryDownload::TelemetryDownload(std::string db_url, std::int64_t norad,
                                     std::vector<FetchRange> ranges,
                                     std::vector<std::ostream*> spools)
    : db_url_(std::move(db_url)),
      norad_(norad),
      ranges_(std::move(ranges)),
      spools_(std::move(spools)) {}

// Only range_ is reset; failures_, pages_, frames_ and reached_ keep their values.
TelemetryDownload::Step TelemetryDownload::Start() {
  range_ = 0;
  return RangeStart();
}

// An empty list of ranges ends the download at once with Done.
TelemetryDownload::Step TelemetryDownload::RangeStart() {
  if (range_ >= ranges_.size()) return {Next::Done, {}, {}, {}, {}};
  url_ = TelemetryUrl(db_url_, norad_, ranges_[range_]);
  return {Next::Get, {}, {}, {}, {}};
}

// The download goes on only when both origins parse and are equal. A link or DB URL that cannot be
// parsed stops it, because the token must go to the DB's origin only.
std::optional<std::string> TelemetryDownload::Away(std::string_view what,
                                                   const std::string& link) const {
  const std::optional<UrlOrigin> origin = UrlOriginParsed(link);
  const std::optional<UrlOrigin> db = UrlOriginParsed(db_url_);
  if (origin && origin == db) return std::nullopt;
  return std::string(what) + " " + OriginText(origin, link) + ", not the DB's " +
         OriginText(db, db_url_) + ": stopped there, as the token goes to the DB only";
}

// The checks run in order: a refused token, then 429, then no answer or 5xx, which is retried
// while failures_ stays within kFetchNetworkRetries. The retry after that limit gives up. The
// shown wait is rounded up, so a count of 1500 reads "2 s".
TelemetryDownload::Step TelemetryDownload::Answered(const PageAnswer& answer, double jitter,
                                                    FetchMoment now) {
  if (answer.status == 401 || answer.status == 403) {
    return Stopped(Next::Refused,
                   "the token was refused (HTTP " + std::to_string(answer.status) + ")");
  }
  if (answer.status == 429) return Throttled(answer, now);
  if (answer.status == 0 || answer.status >= 500) {
    const std::string why =
        answer.status == 0 ? answer.failure : "HTTP " + std::to_string(answer.status);
    if (++failures_ > kFetchNetworkRetries) {
      Step failed = Stopped(Next::Failed, why + "; gave up after " +
                                              std::to_string(kFetchNetworkRetries) + " retries");
      failed.cause = why;
      return failed;
    }
    const auto wait = RetryPause(failures_, jitter, std::nullopt);
    return {Next::Wait,
            wait,
            why + "; trying again in " + std::to_string((wait.count() + 999) / 1000) + " s",
            {},
            {}};
  }
  // A 3xx whose Location keeps the DB's origin falls through to the status check below and still
  // stops, as "the server answered HTTP 3xx".
  if (answer.status >= 300 && answer.status <= 399 && !answer.location.empty()) {
    // A move within the DB's origin was followed already; this one leads elsewhere.
    if (auto away = Away("the server moves the page to", answer.location)) {
      return Stopped(Next::Failed, *away);
    }
  }
  if (answer.status < 200 || answer.status > 299) {
    return Stopped(Next::Failed, "the server answered HTTP " + std::to_string(answer.status));
  }
  // failures_ is reset only by a 2xx page.
  failures_ = 0;
  return PageTaken(answer);
}

// throttled_since_ is set at the first 429 and is cleared only when a page is taken, so a run of
// 429s adds up. The download stops when the time already waited plus the new wait would exceed
// kFetchLongestThrottle.
TelemetryDownload::Step TelemetryDownload::Throttled(const PageAnswer& answer, FetchMoment now) {
  const std::chrono::seconds wait =
      RetryAfterParsed(answer.retry_after, now.wall).value_or(kFetchDefaultWait);
  if (!throttled_since_) throttled_since_ = now.steady;
  const auto waited = now.steady - *throttled_since_;
  if (waited + wait > kFetchLongestThrottle) {
    Step failed =
        Stopped(Next::Failed, "the server asks to wait " + std::to_string(wait.count()) +
                                  " s more (HTTP 429) after " + Seconds(waited) +
                                  " without a page; gave up, as waiting for one is limited to " +
                                  std::to_string(kFetchLongestThrottle.count()) + " min");
    failed.cause = "HTTP 429";
    failed.asked = wait;
    return failed;
  }
  return {Next::Wait,
          wait,
          "the server asks to wait " + std::to_string(wait.count()) + " s (HTTP 429); waiting",
          {},
          {}};
}

// A page that cannot be parsed stops the download. The stream's state is checked once, after all
// of the page's lines are written. A next page on another origin stops the download; without a
// next page, the download moves to the next range.
TelemetryDownload::Step TelemetryDownload::PageTaken(const PageAnswer& answer) {
  const TelemetryPage page = TelemetryPageParsed(answer.body, answer.link);
  if (!page.error.empty()) {
    Step failed = Stopped(Next::Failed, page.error + " at " + url_);
    failed.cause = page.error;
    return failed;
  }
  std::ostream& spool = *spools_[range_];
  for (const ExportLine& line : page.lines) spool << line.text << '\n';
  if (!spool) return Stopped(Next::Failed, "cannot keep the frames fetched: write error");
  ++pages_;
  frames_ += static_cast<std::int64_t>(page.lines.size());
  if (!page.lines.empty()) reached_ = std::string(page.lines.back().Time());
  throttled_since_.reset();
  if (!page.next.empty()) {
    if (auto away = Away("the server gives the next page on", page.next)) {
      return Stopped(Next::Failed, *away);
    }
    url_ = page.next;
    return {Next::Get, {}, {}, {}, {}};
  }
  ++range_;
  return RangeStart();
}

// A range counts as merged when it is complete, when nothing is held, or when it is not marked
// newer. Only incomplete newer ranges are held back.
std::vector<bool> SpoolsMerged(const TelemetryDownload& download, bool held) {
  std::vector<bool> merged;
  for (std::size_t k = 0; k < download.Ranges().size(); ++k) {
    merged.push_back(k < download.RangesComplete() || !held || !download.Ranges()[k].newer);
  }
  return merged;
}

}  // namespace zavaz3
