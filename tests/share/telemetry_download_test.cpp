// SPDX-License-Identifier: GPL-3.0-or-later
#include "share/TelemetryDownload.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zavaz3 {
namespace {

using namespace std::chrono;
using Next = TelemetryDownload::Next;

PageAnswer Page(std::string frames, std::string next) {
  return {200, "", "", "", R"({"next": )" + next + R"(, "results": [)" + frames + "]}"};
}

std::string Frame(int minute) {
  return R"({"timestamp": "2024-03-10T12:)" + std::to_string(10 + minute) +
         R"(:00Z", "frame": "AB", "observer": "S"})";
}

struct DownloadFixture : ::testing::Test {
  DownloadFixture() {
    const SysSeconds newest = sys_days(2024y / 3 / 10) + 12h;
    ranges = FetchRanges(ExportSpan{newest, newest - 24h}, newest - 48h, std::nullopt);
  }
  std::vector<FetchRange> ranges;
  std::ostringstream newer, older;
};

TEST_F(DownloadFixture, FollowsNextLinksRangeByRange) {
  TelemetryDownload download("https://db.example/api/", 7, ranges, {&newer, &older});
  EXPECT_EQ(download.Start().next, Next::Get);
  EXPECT_EQ(download.Url(),
            "https://db.example/api/telemetry/?satellite=7&start=2024-03-10T12%3A00%3A00Z");
  EXPECT_EQ(
      download.Answered(Page(Frame(9) + "," + Frame(8), R"("https://db.example/p2")"), 0).next,
      Next::Get);
  EXPECT_EQ(download.Url(), "https://db.example/p2");
  EXPECT_EQ(download.Answered(Page(Frame(7), "null"), 0).next, Next::Get);
  EXPECT_EQ(download.RangesComplete(), 1u);
  EXPECT_EQ(download.Url(),
            "https://db.example/api/telemetry/?satellite=7&start=2024-03-08T12%3A00%3A00Z"
            "&end=2024-03-09T12%3A00%3A00Z");
  EXPECT_EQ(download.Answered({200, "", "", "", "[]"}, 0).next, Next::Done);
  EXPECT_EQ(newer.str(),
            "2024-03-10 12:19:00|AB||S\n2024-03-10 12:18:00|AB||S\n2024-03-10 12:17:00|AB||S\n");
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
  const Case cases[] = {
      {"429 with Retry-After",
       {429, "", "7", "", ""},
       Next::Wait,
       "the server asks to wait 7 s (HTTP 429); waiting",
       7s},
      {"429 without",
       {429, "", "", "", ""},
       Next::Wait,
       "the server asks to wait 60 s (HTTP 429); waiting",
       60s},
      {"401", {401, "", "", "", ""}, Next::Refused, "the token was refused (HTTP 401)", 0s},
      {"403", {403, "", "", "", ""}, Next::Refused, "the token was refused (HTTP 403)", 0s},
      {"404", {404, "", "", "", ""}, Next::Failed, "the server answered HTTP 404", 0s},
      {"no JSON",
       {200, "", "", "", "<html>"},
       Next::Failed,
       "the answer is no JSON at "
       "https://db.example/api/telemetry/?satellite=7&start=2024-03-10T12%3A00%3A00Z",
       0s},
  };
  for (const Case& c : cases) {
    TelemetryDownload download("https://db.example/api/", 7, ranges, {&newer, &older});
    download.Start();
    const TelemetryDownload::Step step = download.Answered(c.answer, 0);
    EXPECT_EQ(step.next, c.next) << c.name;
    EXPECT_EQ(step.message, c.message) << c.name;
    EXPECT_EQ(step.wait, c.wait) << c.name;
  }
}

TEST_F(DownloadFixture, NetworkErrorsAreTriedThreeTimesThenWhatCameIsKeptWithoutAGap) {
  TelemetryDownload download("https://db.example/api/", 7, ranges, {&newer, &older});
  download.Start();
  download.Answered(Page(Frame(9), R"("https://db.example/p2")"), 0);
  const milliseconds waits[] = {5s, 10s, 20s};
  for (const milliseconds wait : waits) {
    const TelemetryDownload::Step step =
        download.Answered({0, "Connection refused", "", "", ""}, 0);
    EXPECT_EQ(step.next, Next::Wait);
    EXPECT_EQ(step.wait, wait);
  }
  const TelemetryDownload::Step last = download.Answered({503, "", "", "", ""}, 0);
  EXPECT_EQ(last.next, Next::Failed);
  EXPECT_EQ(last.message, "HTTP 503; gave up after 3 retries");
  // The newer range stopped part way: merged only when nothing was held.
  EXPECT_EQ(SpoolsMerged(download, true), (std::vector<bool>{false, true}));
  EXPECT_EQ(SpoolsMerged(download, false), (std::vector<bool>{true, true}));
}

}  // namespace
}  // namespace zavaz3
