// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/WebRoutes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "web/WebAssets.h"

namespace zavaz3 {
namespace {

// A fixed clock in milliseconds. The default upper bound of a range is kNow + 1.
constexpr std::int64_t kNow = 1765662602000;

// Answers from the history as asked, and what was asked.
class FakeHistory : public WebHistory {
 public:
  std::optional<std::int64_t> Oldest() override { return oldest; }
  // Every fake method records its arguments in `asked` and returns canned data. The series reply
  // holds one column and one failure given by its full path.
  HistorySeries Series(int k, std::int64_t from, std::int64_t to, int points) override {
    asked = {k, from, to, points};
    return {{{from, 1.5, 2.5, 3}}, {{"/captures/2025-12-13_x.kss", "Permission denied"}}};
  }
  HistoryText RecordsCsv(std::int64_t from, std::int64_t to, char separator,
                         const TextSink& write) override {
    // The separator is stored as its character code in the first slot.
    asked = {separator, from, to, 0};
    // The CSV arrives in two pieces, which the route must write through unchanged and in order.
    write("a;");
    write("b\r\n");
    return {};
  }
  HistoryAlarms Alarms(std::int64_t from, std::int64_t to, const LimitsTable&) override {
    asked = {0, from, to, 0};
    AlarmEvent event;
    event.record = 4;
    event.parameter = 4;
    event.value = 3.2;
    event.level = AlarmLevel::Warning;
    return {{{event, 1765662601000}}, {}};
  }

  // The oldest time kept serves as the default start of a range. Clearing it means nothing is
  // kept.
  std::optional<std::int64_t> oldest = 1000;
  std::array<std::int64_t, 4> asked{};
};

// What a later answer writes.
struct Written : WebStream {
  // Begin records the status and type, and each Write appends and reports success.
  void Begin(int s, std::string_view type) override {
    status = s;
    content_type = type;
  }
  bool Write(std::string_view bytes) override {
    body.append(bytes);
    return true;
  }
  int status = 0;
  std::string content_type;
  std::string body;
};

class WebRoutesTest : public ::testing::Test {
 protected:
  WebAnswer Get(std::string_view target, std::string_view method = "GET",
                std::string_view last_event_id = "") {
    // A request is its method, its target and the Last-Event-ID it carries, which is empty when
    // absent.
    return routes.Answer({method, target, last_event_id});
  }
  Written Later(std::string_view target) {
    const WebAnswer answer = Get(target);
    // Later expects a deferred answer and runs it into a Written, so its status and body can be
    // checked.
    EXPECT_EQ(answer.kind, WebAnswer::Kind::Later) << target;
    Written written;
    if (answer.later) answer.later(written);
    return written;
  }

  // The feed writes with ',' and is in run 1, so "1-n" ids resolve.
  LiveFeed feed{{}, ',', 1};
  FakeHistory history;
  WebRoutes routes{feed, &history, [] { return kNow; }};
};

TEST_F(WebRoutesTest, AnswersEachRequestWithItsStatus) {
  struct Case {
    const char* method;
    const char* target;
    int status;
  };
  // Raw and percent-encoded traversal find nothing (404). An encoded NUL or a bad escape is
  // malformed (400). Series parameters and point counts are checked before any deferred work:
  // points must be a whole number from 1 to 10000.
  const Case cases[] = {
      {"GET", "/", 200},
      {"HEAD", "/", 200},
      {"GET", "/index.html", 200},
      {"GET", "/api/latest", 200},
      {"GET", "/api/parameters", 200},
      {"GET", "/api/latest?x=1", 200},
      {"GET", "/picture.jpg", 404},  // none
      {"GET", "/nothing", 404},
      {"GET", "/../etc/passwd", 404},
      {"GET", "/%2e%2e/%2e%2e/etc/passwd", 404},
      {"GET", "/web/index.html", 404},
      {"GET", "/api/latest%00", 400},
      {"GET", "/a%zz", 400},
      {"GET", "/api/series", 400},  // no parameter
      {"GET", "/api/series?parameter=nothing", 400},
      {"GET", "/api/series?parameter=battery_volt&points=0", 400},
      {"GET", "/api/series?parameter=battery_volt&points=10001", 400},
      {"GET", "/api/series?parameter=battery_volt&points=1e3", 400},
  };
  // Every method but GET and HEAD is refused with 405, and the match is case-sensitive, so "get"
  // is refused too. The last header names the allowed methods.
  for (const char* method :
       {"POST", "PUT", "DELETE", "PATCH", "OPTIONS", "TRACE", "CONNECT", "PROPFIND", "get"}) {
    const WebAnswer answer = Get("/", method);
    EXPECT_EQ(answer.status, 405) << method;
    EXPECT_EQ(answer.headers.back(),
              std::make_pair(std::string("Allow"), std::string("GET, HEAD")));
  }
  for (const Case& c : cases) {
    const WebAnswer answer = Get(c.target, c.method);
    EXPECT_EQ(answer.kind, WebAnswer::Kind::Whole) << c.target;
    EXPECT_EQ(answer.status, c.status) << c.method << " " << c.target;
  }
}

TEST_F(WebRoutesTest, ServesEveryBuiltInFileWithItsType) {
  for (const WebAsset& asset : WebAssets()) {
    const WebAnswer answer = Get(asset.path);
    EXPECT_EQ(answer.status, 200) << asset.path;
    EXPECT_EQ(answer.content_type, asset.content_type);
    EXPECT_EQ(answer.body, asset.body);
  }
}

TEST_F(WebRoutesTest, SeriesAsksTheHistoryForTheRange) {
  struct Case {
    const char* query;
    std::array<std::int64_t, 4> asked;  // parameter, from, to, points
  };
  // With no range given, the oldest time, kNow + 1 and 1000 points are used. A display name with
  // '+' for a space finds the same parameter. A date alone means midnight UTC, and plain numbers
  // are taken as milliseconds.
  const Case cases[] = {
      {"parameter=battery_volt", {4, 1000, kNow + 1, 1000}},
      {"parameter=Battery+Volt&points=300", {4, 1000, kNow + 1, 300}},
      {"parameter=mcu_temp&from=2025-12-13&to=2025-12-14T00:00:00Z&points=24",
       {5, 1765584000000, 1765670400000, 24}},
      {"parameter=ant_burnwire&from=5&to=6", {13, 5, 6, 1000}},
  };
  for (const Case& c : cases) {
    const Written written = Later(std::string("/api/series?") + c.query);
    EXPECT_EQ(written.status, 200) << c.query;
    EXPECT_EQ(history.asked, c.asked) << c.query;
    const auto json = nlohmann::json::parse(written.body);
    EXPECT_EQ(json["columns"][0][3], 3);
    // Failures are reported by file name only, without the folder.
    EXPECT_EQ(json["failures"][0]["file"], "2025-12-13_x.kss");
    EXPECT_EQ(json["failures"][0]["reason"], "Permission denied");
    EXPECT_EQ(json["from"], c.asked[1]);
  }
  EXPECT_EQ(nlohmann::json::parse(Later("/api/series?parameter=angular_rate_x").body)["unit"],
            "\xC2\xB0/s");
}

TEST_F(WebRoutesTest, ABadRangeIsTold) {
  // A range that doesn't parse, or whose end comes before its start, is refused inside the
  // deferred answer with a JSON error.
  for (const char* query : {"from=yesterday", "to=x", "from=10&to=5"}) {
    const Written written = Later(std::string("/api/series?parameter=battery_volt&") + query);
    EXPECT_EQ(written.status, 400) << query;
    EXPECT_TRUE(nlohmann::json::parse(written.body).contains("error"));
  }
  // With nothing kept, the alarms are asked for an empty range whose start equals its end.
  history.oldest.reset();  // nothing kept: the range is empty, not an error
  EXPECT_EQ(Later("/api/alarms").status, 200);
  EXPECT_EQ(history.asked[1], history.asked[2]);
}

TEST_F(WebRoutesTest, CsvAndAlarmsComeFromTheHistory) {
  const Written csv = Later("/api/records.csv?from=10&to=20");
  EXPECT_EQ(csv.content_type, "text/csv; charset=ISO-8859-1");
  EXPECT_EQ(csv.body, "a;b\r\n");
  // The feed's ',' reaches the history as the separator, and the body is exactly the two pieces
  // written.
  EXPECT_EQ(history.asked, (std::array<std::int64_t, 4>{',', 10, 20, 0}));
  const auto alarms = nlohmann::json::parse(Later("/api/alarms?from=10&to=20").body)["alarms"];
  ASSERT_EQ(alarms.size(), 1u);
  EXPECT_EQ(alarms[0]["key"], "battery_volt");
  EXPECT_EQ(alarms[0]["level"], "warning");
  EXPECT_EQ(alarms[0]["csv"], "3,2");
  EXPECT_EQ(alarms[0]["time"], "2025-12-13T21:50:01.000Z");
}

TEST_F(WebRoutesTest, EventsStartAfterTheIdOfThisRun) {
  // One record makes event 1 of run 1, so the id "1-1" names it.
  feed.RecordAdd({});
  EXPECT_EQ(Get("/api/events").kind, WebAnswer::Kind::Events);
  EXPECT_EQ(Get("/api/events").events_after, std::nullopt);
  EXPECT_EQ(Get("/api/events", "GET", "1-1").events_after, 1u);
  // An id of another run gives no starting point, not an error.
  EXPECT_EQ(Get("/api/events", "GET", "2-1").events_after, std::nullopt);
}

TEST(WebRoutes, WithoutHistoryTheHistoryIsNotFound) {
  LiveFeed feed({}, '.', 1);
  const WebRoutes routes(feed, nullptr, [] { return kNow; });
  // Without a history, the history routes answer 404.
  EXPECT_EQ(routes.Answer({"GET", "/api/series?parameter=battery_volt", ""}).status, 404);
}

TEST(WebRoutes, ServesThePictureFileWhenThereIsOne) {
  testing::TempFolder folder;
  LiveFeed feed({}, '.', 1);
  const WebRoutes routes(
      feed, nullptr, [] { return kNow; }, folder.Path() / "image.jpg");
  // The picture path is read at each request: 404 while no file exists, then its bytes as
  // image/jpeg once it does.
  EXPECT_EQ(routes.Answer({"GET", "/picture.jpg", ""}).status, 404);
  std::ofstream(folder.Path() / "image.jpg", std::ios::binary) << "\xFF\xD8jpeg";
  const WebAnswer answer = routes.Answer({"GET", "/picture.jpg", ""});
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.content_type, "image/jpeg");
  EXPECT_EQ(answer.body, "\xFF\xD8jpeg");
}

}  // namespace
}  // namespace zavaz3
