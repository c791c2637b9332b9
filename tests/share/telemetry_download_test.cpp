// SPDX-License-Identifier: GPL-3.0-or-later
#include "share/TelemetryDownload.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zavaz3 {
namespace {

using namespace std::chrono;
using Next = TelemetryDownload::Next;

// The status is the first field and the body the fifth. The next value is inserted raw, so callers
// pass either a quoted URL or null.
PageAnswer Page(std::string frames, std::string next) {
  return {200, "", "", "", R"({"next": )" + next + R"(, "results": [)" + frames + "]}", ""};
}

// The minute is added to 10, so Frame(9) is stamped 12:19:00.
std::string Frame(int minute) {
  return R"({"timestamp": "2024-03-10T12:)" + std::to_string(10 + minute) +
         R"(:00Z", "frame": "AB", "observer": "S"})";
}

// The held span runs from 12:00 back 24 hours, and asking from 48 hours back yields two ranges.
// The first is newer than the newest held time; the second ends at the oldest held time. newer and
// older are the spools for those two ranges in that order. now is 13:00 on the wall clock, with
// the steady clock at its epoch.
struct DownloadFixture : ::testing::Test {
  DownloadFixture() {
    const SysSeconds newest = sys_days(2024y / 3 / 10) + 12h;
    ranges = FetchRanges(ExportSpan{newest, newest - 24h}, newest - 48h, std::nullopt);
  }
  std::vector<FetchRange> ranges;
  std::ostringstream newer, older;
  FetchMoment now{sys_days(2024y / 3 / 10) + 13h, steady_clock::time_point{}};
};

TEST_F(DownloadFixture, FollowsNextLinksRangeByRange) {
  TelemetryDownload download("https://db.example/api/", 7, ranges, {&newer, &older});
  // The first URL is the newer range's: it starts at the newest held time and has no end.
  EXPECT_EQ(download.Start().next, Next::Get);
  EXPECT_EQ(download.Url(),
            "https://db.example/api/telemetry/?satellite=7&start=2024-03-10T12%3A00%3A00Z");
  // The first page brings two frames and a next link, which is followed exactly as given.
  EXPECT_EQ(
      download.Answered(Page(Frame(9) + "," + Frame(8), R"("https://db.example/p2")"), 0, now).next,
      Next::Get);
  EXPECT_EQ(download.Url(), "https://db.example/p2");
  // A null next link ends the newer range, and the download moves on to the older range, whose URL
  // has both a start and an end.
  EXPECT_EQ(download.Answered(Page(Frame(7), "null"), 0, now).next, Next::Get);
  EXPECT_EQ(download.RangesComplete(), 1u);
  EXPECT_EQ(download.Url(),
            "https://db.example/api/telemetry/?satellite=7&start=2024-03-08T12%3A00%3A00Z"
            "&end=2024-03-09T12%3A00%3A00Z");
  // A bare empty JSON list also counts as a page with no frames and no next link, so the last
  // range completes and the download is done.
  EXPECT_EQ(download.Answered({200, "", "", "", "[]", ""}, 0, now).next, Next::Done);
  // Each line is "time|frame|observation id|observer", in the order the pages gave them, newest
  // first.
  EXPECT_EQ(newer.str(),
            "2024-03-10 12:19:00|AB||S\n2024-03-10 12:18:00|AB||S\n2024-03-10 12:17:00|AB||S\n");
  // The empty list counts as the third page. Reached is the time of the last frame written, here
  // the oldest.
  EXPECT_EQ(download.Pages(), 3);
  EXPECT_EQ(download.Frames(), 3);
  EXPECT_EQ(download.Reached(), "2024-03-10 12:17:00");
}

TEST_F(DownloadFixture, AnswersThatAreNoPage) {
  struct Case {
    const char* name;
    PageAnswer answer;
    Next next;
    std::string message;
    milliseconds wait;
  };
  // A Retry-After given in seconds is used as is. A Retry-After given as an HTTP date is measured
  // from now's wall time, so 13:00:00 to 13:00:30 gives 30 s, and with no header the wait is 60 s.
  // A 401 or 403 gives Refused and any other status gives Failed. A 200 body that is not JSON
  // fails, and the message names the URL asked.
  const Case cases[] = {
      {"429 with Retry-After",
       {429, "", "7", "", "", ""},
       Next::Wait,
       "the server asks to wait 7 s (HTTP 429); waiting",
       7s},
      {"429 with a date",
       {429, "", "Sun, 10 Mar 2024 13:00:30 GMT", "", "", ""},
       Next::Wait,
       "the server asks to wait 30 s (HTTP 429); waiting",
       30s},
      {"429 without",
       {429, "", "", "", "", ""},
       Next::Wait,
       "the server asks to wait 60 s (HTTP 429); waiting",
       60s},
      {"401", {401, "", "", "", "", ""}, Next::Refused, "the token was refused (HTTP 401)", 0s},
      {"403", {403, "", "", "", "", ""}, Next::Refused, "the token was refused (HTTP 403)", 0s},
      {"404", {404, "", "", "", "", ""}, Next::Failed, "the server answered HTTP 404", 0s},
      {"no JSON",
       {200, "", "", "", "<html>", ""},
       Next::Failed,
       "the answer is no JSON at "
       "https://db.example/api/telemetry/?satellite=7&start=2024-03-10T12%3A00%3A00Z",
       0s},
  };
  for (const Case& c : cases) {
    TelemetryDownload download("https://db.example/api/", 7, ranges, {&newer, &older});
    download.Start();
    const TelemetryDownload::Step step = download.Answered(c.answer, 0, now);
    EXPECT_EQ(step.next, c.next) << c.name;
    EXPECT_EQ(step.message, c.message) << c.name;
    EXPECT_EQ(step.wait, c.wait) << c.name;
  }
}

// One page of the newer range arrives first. Each network error after it, with status 0, waits
// twice as long as the one before: 5, then 10, then 20 s.
TEST_F(DownloadFixture, NetworkErrorsAreTriedThreeTimesThenWhatCameIsKeptWithoutAGap) {
  TelemetryDownload download("https://db.example/api/", 7, ranges, {&newer, &older});
  download.Start();
  download.Answered(Page(Frame(9), R"("https://db.example/p2")"), 0, now);
  const milliseconds waits[] = {5s, 10s, 20s};
  for (const milliseconds wait : waits) {
    const TelemetryDownload::Step step =
        download.Answered({0, "Connection refused", "", "", "", ""}, 0, now);
    EXPECT_EQ(step.next, Next::Wait);
    EXPECT_EQ(step.wait, wait);
  }
  // A fourth failure in a row ends the download, whatever its kind. The message names the last
  // cause and the three retries.
  const TelemetryDownload::Step last = download.Answered({503, "", "", "", "", ""}, 0, now);
  EXPECT_EQ(last.next, Next::Failed);
  EXPECT_EQ(last.message, "HTTP 503; gave up after 3 retries");
  EXPECT_EQ(last.cause, "HTTP 503");  // the same however many retries it took
  // The newer range stopped part way: merged only when nothing was held.
  EXPECT_EQ(SpoolsMerged(download, true), (std::vector<bool>{false, true}));
  // There is one flag per range, newer first. The older range never started, so its spool is
  // merged either way.
  EXPECT_EQ(SpoolsMerged(download, false), (std::vector<bool>{true, true}));
}

// A next link is followed only when its scheme, host and port all equal the DB URL's. Default
// ports are filled in first (80 for http, 443 for https), and hosts are compared without regard to
// case. A link with no scheme or host is quoted whole in the message.
TEST_F(DownloadFixture, NextLinksAreFollowedOnlyWithinTheDbOrigin) {
  struct Case {
    const char* name;
    const char* db_url;
    const char* next;
    const char* shown;  // the origin the message names; nullptr: followed
  };
  const Case cases[] = {
      {"the same origin", "https://db.example/api/", "https://db.example/p2", nullptr},
      {"the default port named", "https://db.example/api/", "https://db.example:443/p2", nullptr},
      {"in capitals", "https://db.example/api/", "HTTPS://DB.Example/p2", nullptr},
      {"a port of its own", "http://127.0.0.1:8000/api/", "http://127.0.0.1:8000/p2", nullptr},
      {"another port", "http://127.0.0.1:8000/api/", "http://127.0.0.1:8001/p2",
       "http://127.0.0.1:8001"},
      {"the default port for another", "http://127.0.0.1:8000/api/", "http://127.0.0.1/p2",
       "http://127.0.0.1:80"},
      {"another scheme", "https://db.example/api/", "http://db.example/p2", "http://db.example:80"},
      {"http on 443", "https://db.example/api/", "http://db.example:443/p2",
       "http://db.example:443"},
      {"another host", "https://db.example/api/", "https://evil.example/p2",
       "https://evil.example:443"},
      {"a longer host", "https://db.example/api/", "https://db.example.evil/p2",
       "https://db.example.evil:443"},
      {"the DB as user name", "https://db.example/api/", "https://db.example@evil.example/p2",
       "https://evil.example:443"},
      {"no scheme", "https://db.example/api/", "//db.example/p2",
       "\"//db.example/p2\" (no server named)"},
      {"relative", "https://db.example/api/", "/api/telemetry/?page=2",
       "\"/api/telemetry/?page=2\" (no server named)"},
  };
  for (const Case& c : cases) {
    TelemetryDownload download(c.db_url, 7, ranges, {&newer, &older});
    download.Start();
    const TelemetryDownload::Step step =
        download.Answered(Page(Frame(9), std::string("\"") + c.next + "\""), 0, now);
    if (c.shown == nullptr) {
      EXPECT_EQ(step.next, Next::Get) << c.name;
      EXPECT_EQ(download.Url(), c.next) << c.name;
      continue;
    }
    EXPECT_EQ(step.next, Next::Failed) << c.name;
    EXPECT_EQ(step.message.find(std::string("the server gives the next page on ") + c.shown +
                                ", not the DB's "),
              0u)
        << c.name << ": " << step.message;
    EXPECT_EQ(download.Frames(), 1) << c.name << ": the page that came is kept";
  }
  // The full message names both origins, and the reason for stopping is that the token goes to the
  // DB only.
  TelemetryDownload download("http://127.0.0.1:8000/api/", 7, ranges, {&newer, &older});
  download.Start();
  EXPECT_EQ(download.Answered(Page(Frame(9), R"("http://127.0.0.1:8001/p2")"), 0, now).message,
            "the server gives the next page on http://127.0.0.1:8001, not the DB's "
            "http://127.0.0.1:8000: stopped there, as the token goes to the DB only");
}

TEST_F(DownloadFixture, AMoveAwayFromTheDbStops) {
  TelemetryDownload download("https://db.example/api/", 7, ranges, {&newer, &older});
  download.Start();
  PageAnswer moved{302, "", "", "", "", ""};
  moved.location = "https://evil.example/api/telemetry/";
  EXPECT_EQ(download.Answered(moved, 0, now).message,
            "the server moves the page to https://evil.example:443, not the DB's "
            "https://db.example:443: stopped there, as the token goes to the DB only");
  // One within the origin that came back unfollowed (too many moves) is told as before.
  moved.location = "https://db.example/elsewhere";
  // This second answer goes to the same download after the first stop, and a 302 that stays within
  // the origin is reported by its status alone.
  EXPECT_EQ(download.Answered(moved, 0, now).message, "the server answered HTTP 302");
}

TEST_F(DownloadFixture, Repeated429sGiveUpAfterHalfAnHourOnTheSteadyClock) {
  const PageAnswer throttled{429, "", "60", "", "", ""};
  TelemetryDownload download("https://db.example/api/", 7, ranges, {&newer, &older});
  download.Start();
  // Each pause is waited as asked; the wall clock is set back a day meanwhile, which must not
  // make the waits count less.
  const auto Waits = [&] {
    int waits = 0;
    for (TelemetryDownload::Step step = download.Answered(throttled, 0, now);
         step.next == Next::Wait; step = download.Answered(throttled, 0, now)) {
      ++waits;
      now.steady += step.wait + 150ms;  // the pause and the GET after it
      now.wall -= 24h;
    }
    return waits;
  };
  // Each round costs 60.15 s of steady time, so after 29 waits about 1744 s have passed. Another
  // 60 s would go past 1800 s, so the 30th 429 gives up instead of waiting.
  EXPECT_EQ(Waits(), 29) << "30 min less the time the GETs took";
  // Asking again after giving up still fails. cause holds only the status, and asked holds the
  // seconds the server wanted.
  const TelemetryDownload::Step last = download.Answered(throttled, 0, now);
  EXPECT_EQ(last.next, Next::Failed);
  EXPECT_EQ(last.message,
            "the server asks to wait 60 s more (HTTP 429) after 1745 s without a page; gave up, "
            "as waiting for one is limited to 30 min");
  EXPECT_EQ(last.cause, "HTTP 429");
  EXPECT_EQ(last.asked, 60s);

  // A page in between starts the count again.
  TelemetryDownload again("https://db.example/api/", 7, ranges, {&newer, &older});
  again.Start();
  // These 25 waits of 60 s come to 1500 s, within the 30-minute limit.
  for (int k = 0; k < 25; ++k) {
    ASSERT_EQ(again.Answered(throttled, 0, now).next, Next::Wait);
    now.steady += 60s;
  }
  // A page restarts the count, so 25 more waits are allowed, although 50 waits in a row would have
  // passed 1800 s.
  ASSERT_EQ(again.Answered(Page(Frame(9), R"("https://db.example/p2")"), 0, now).next, Next::Get);
  for (int k = 0; k < 25; ++k) {
    ASSERT_EQ(again.Answered(throttled, 0, now).next, Next::Wait) << k;
    now.steady += 60s;
  }

  // A server that asks for more than half an hour at once is not waited for.
  TelemetryDownload hour("https://db.example/api/", 7, ranges, {&newer, &older});
  hour.Start();
  // A request for 3600 s already exceeds 30 minutes on its own, so the first 429 fails after 0 s.
  const TelemetryDownload::Step step = hour.Answered({429, "", "3600", "", "", ""}, 0, now);
  EXPECT_EQ(step.next, Next::Failed);
  EXPECT_EQ(step.message,
            "the server asks to wait 3600 s more (HTTP 429) after 0 s without a page; gave up, "
            "as waiting for one is limited to 30 min");
  EXPECT_EQ(step.asked, 3600s);
}

}  // namespace
}  // namespace zavaz3
