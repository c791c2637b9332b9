// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command/FetchCommand.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QTimer>
#include <sstream>

#include "http/TelemetryFetchRun.h"
#include "support/DbStandIn.h"
#include "support/TempFolder.h"

namespace zavaz3 {
namespace {

using namespace std::chrono;
using testing::DbStandIn;
using testing::TempFolder;

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "fetch_command_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// Frame n, heard at 2024-03-10 00:0n:00 UTC.
std::string FrameJson(int n) {
  return R"({"norad_cat_id": 99999, "frame": "AB0)" + std::to_string(n) +
         R"(", "timestamp": "2024-03-10T00:0)" + std::to_string(n) +
         R"(:00Z", "observer": "S", "observation_id": )" + std::to_string(n) + "}\n";
}

class FetchCommandTest : public ::testing::Test {
 protected:
  FetchCommandTest() {
    App();
    token_file = folder.Write("token", "secret\n");
    ::chmod(token_file.c_str(), 0600);
  }

  struct Outcome {
    int status;
    std::string err;
  };
  // `zavaz3 fetch 99999 -o FILE` from the DB at db_url, on the clocks given.
  Outcome Fetch(const std::string& db_url, const FetchClocks& clocks = {}) {
    const std::vector<std::string> args{"99999", "-o",           Export(),  "--db-url",
                                        db_url,  "--token-file", token_file};
    std::ostringstream out, err;
    CommandIo io{out, err};
    const int status = RunFetchCommand(args, io, clocks);
    return {status, err.str()};
  }
  std::string Export() const { return folder.File("satnogs-99999.csv"); }

  TempFolder folder;
  std::string token_file;
};

// The token goes with every GET: a link the DB gives to another origin (here another port of
// the same host, where a server waits for it) is not followed.
TEST_F(FetchCommandTest, ALinkAwayFromTheDbGetsNoToken) {
  DbStandIn elsewhere({"--token", "secret"});
  ASSERT_TRUE(elsewhere.Listening()) << elsewhere.Failure();
  DbStandIn db({"--token", "secret", "--page-size", "2", "--next-origin",
                QString::fromStdString(elsewhere.Origin())});
  ASSERT_TRUE(db.Listening()) << db.Failure();
  db.Serve(FrameJson(1) + FrameJson(2) + FrameJson(3));
  struct Case {
    const char* name;
    bool next;  // the next link leads away; otherwise the DB moves its first page away
  };
  for (const Case c : {Case{"a next link", true}, Case{"a move", false}}) {
    if (!c.next) db.Control("mode=move&count=1&to=" + elsewhere.Origin());
    const int gets = db.Gets();
    const Outcome outcome = Fetch(db.Url());
    EXPECT_EQ(outcome.status, 1) << c.name;
    const std::string reason = std::string("zavaz3: the server ") +
                               (c.next ? "gives the next page on " : "moves the page to ") +
                               elsewhere.Origin() + ", not the DB's " + db.Origin() +
                               ": stopped there, as the token goes to the DB only\n";
    const std::string kept =
        c.next ? "zavaz3: 2 frames fetched; " + Export() + " holds 2 lines\n" : "";
    EXPECT_EQ(outcome.err, reason + kept) << c.name;
    EXPECT_EQ(db.Gets(), gets + 1) << c.name;
    EXPECT_EQ(elsewhere.Gets(), 0) << c.name << ": the other server saw a request";
    std::filesystem::remove(Export());
  }
}

// Half an hour of 429s passes on the test's clock in no time.
TEST_F(FetchCommandTest, GivesUpAfterHalfAnHourOf429s) {
  DbStandIn db({"--token", "secret"});
  ASSERT_TRUE(db.Listening()) << db.Failure();
  db.Serve(FrameJson(1));
  db.Control("mode=ratelimit&delay=60");
  steady_clock::time_point now{};
  FetchClocks clocks;
  clocks.steady = [&now] { return now; };
  clocks.pause = [&now](QTimer& timer, milliseconds wait) {
    now += wait;
    timer.start(0);
  };

  const Outcome outcome = Fetch(db.Url(), clocks);
  EXPECT_EQ(outcome.status, 1);
  std::string expected;
  for (int k = 0; k < 30; ++k)
    expected += "zavaz3: the server asks to wait 60 s (HTTP 429); waiting\n";
  expected +=
      "zavaz3: the server asks to wait 60 s more (HTTP 429) after 1800 s without a page; gave up, "
      "as waiting for one is limited to 30 min\n";
  EXPECT_EQ(outcome.err, expected);
  EXPECT_EQ(db.Gets(), 31);
  EXPECT_EQ(now, steady_clock::time_point{} + 30min);
  EXPECT_FALSE(std::filesystem::exists(Export()));
}

}  // namespace
}  // namespace zavaz3
