// SPDX-License-Identifier: GPL-3.0-or-later
#include "http/InfluxWriteRun.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "support/QtWait.h"
#include "support/ScriptedHttpServer.h"

namespace zavaz3 {
namespace {

using testing::ScriptedHttpServer;
using testing::WaitFor;

const std::string kDatabaseMissing = ScriptedHttpServer::Answer(
    "404 Not Found", "{\"error\":\"database not found: \\\"zavaz3\\\"\"}\n");
const std::string kTypeConflict = ScriptedHttpServer::Answer(
    "400 Bad Request",
    "{\"error\":\"partial write: field type conflict: input field \\\"battery_volt\\\" on "
    "measurement \\\"zavaz3\\\" is type string, already exists as type float dropped=1\"}\n");
const std::string kUnavailable = ScriptedHttpServer::Answer("503 Service Unavailable", "busy");
const std::string kWritten = ScriptedHttpServer::Answer("204 No Content");

// Three batches: records 1-2, 2 (the rest of its lines) and 3.
std::vector<InfluxBatch> Batches() {
  return {{"zavaz3,source=file a=1 1000000\nzavaz3,source=file a=2 2000000\n", 2, 1, 2},
          {"zavaz3_alarm,parameter=a,source=file level=\"warning\" 2000000\n", 1, 2, 2},
          {"zavaz3,source=file a=3 3000000\n", 1, 3, 3}};
}

struct Observed {
  InfluxWriteOutcome outcome;
  std::vector<std::string> told;
  std::vector<std::chrono::milliseconds> pauses;
};

class InfluxWriteRunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "influx_write_run_test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
  }

  // Posts the batches to the server and waits until the run ends; pauses take no time.
  Observed Write(std::vector<InfluxBatch> batches, const std::string& token = {},
                 const std::string& path = "/write?db=zavaz3") {
    Observed run;
    InfluxWritePolicy policy;
    policy.pause = [&run](QTimer& timer, std::chrono::milliseconds wait) {
      run.pauses.push_back(wait);
      timer.start(0);
    };
    std::size_t next = 0;
    InfluxWriteRun writer(
        {server_->Origin() + path, token, {}},
        [&]() -> std::optional<InfluxBatch> {
          ++built_;
          if (next == batches.size()) return std::nullopt;
          return batches[next++];
        },
        policy);
    bool finished = false;
    QObject::connect(&writer, &InfluxWriteRun::Told,
                     [&run](const QString& line) { run.told.push_back(line.toStdString()); });
    QObject::connect(&writer, &InfluxWriteRun::Finished, [&](const InfluxWriteOutcome& outcome) {
      run.outcome = outcome;
      finished = true;
    });
    writer.Start();
    EXPECT_TRUE(WaitFor([&finished] { return finished; }, 30000));
    return run;
  }

  std::vector<std::string> Bodies() const {
    std::vector<std::string> bodies;
    for (const auto& request : server_->Requests()) bodies.push_back(request.body);
    return bodies;
  }

  void Serve(std::vector<std::string> answers) {
    server_ = std::make_unique<ScriptedHttpServer>(std::move(answers));
  }

  std::unique_ptr<ScriptedHttpServer> server_ = std::make_unique<ScriptedHttpServer>();
  std::atomic<int> built_{0};  // calls of the batch source
};

// Every batch is posted once, in order, on one connection; the next batch is built while the one
// before is under way, not after its answer.
TEST_F(InfluxWriteRunTest, BatchesFollowEachOtherOnOneConnection) {
  // The first answer waits until the second batch was built: a run that built it only after the
  // answer would never end.
  server_->HoldAnswersWhile([this] { return built_ < 2; });
  const Observed run = Write(Batches());
  EXPECT_EQ(run.outcome.kind, InfluxWriteOutcome::Kind::Done);
  EXPECT_EQ(run.outcome.points_written, 4);
  EXPECT_EQ(run.outcome.batches_refused, 0);
  EXPECT_TRUE(run.told.empty());
  EXPECT_EQ(Bodies(),
            (std::vector<std::string>{Batches()[0].text, Batches()[1].text, Batches()[2].text}));
  EXPECT_EQ(server_->Connections(), 1);
  EXPECT_EQ(built_, 4);
  const auto& first = server_->Requests().front();
  EXPECT_EQ(first.Line(), "POST /write?db=zavaz3 HTTP/1.1");
  EXPECT_EQ(first.Header("Content-Type"), "text/plain; charset=utf-8");
}

// A server that answers "later" gets the same batch again after the pause of the retry rule, or
// after the one it asks for; then the run goes on.
TEST_F(InfluxWriteRunTest, LaterPostsTheSameBatchAgainAfterAPause) {
  Serve({kUnavailable,
         ScriptedHttpServer::Answer("429 Too Many Requests", "", "Retry-After: 7\r\n"), kWritten});
  const Observed run = Write(Batches());
  EXPECT_EQ(run.outcome.kind, InfluxWriteOutcome::Kind::Done);
  EXPECT_EQ(run.outcome.points_written, 4);
  EXPECT_EQ(Bodies(),
            (std::vector<std::string>{Batches()[0].text, Batches()[0].text, Batches()[0].text,
                                      Batches()[1].text, Batches()[2].text}));
  ASSERT_EQ(run.pauses.size(), 2U);
  EXPECT_GE(run.pauses[0], std::chrono::milliseconds(4000));  // 5 s less a jitter
  EXPECT_LE(run.pauses[0], std::chrono::milliseconds(5000));
  EXPECT_EQ(run.pauses[1], std::chrono::milliseconds(7000));
  ASSERT_EQ(run.told.size(), 2U);
  EXPECT_EQ(run.told[1],
            "InfluxDB did not take the points of records 1 to 2 (429 Too Many Requests): trying "
            "again in 7 s");
}

// A batch answered "later" at every attempt ends the run: what follows it is not posted.
TEST_F(InfluxWriteRunTest, LaterAtEveryAttemptGivesUp) {
  Serve({kWritten, kUnavailable, kUnavailable, kUnavailable, kUnavailable, kUnavailable, kWritten});
  const Observed run = Write(Batches());
  EXPECT_EQ(run.outcome.kind, InfluxWriteOutcome::Kind::GaveUp);
  EXPECT_EQ(run.outcome.points_written, 2);
  EXPECT_EQ(server_->Requests().size(), 6U);
  EXPECT_EQ(run.pauses.size(), 4U);
  EXPECT_EQ(run.outcome.message,
            "InfluxDB at " + server_->Origin() +
                "/write?db=zavaz3 did not take the points of record 2 in 5 attempts (503 Service "
                "Unavailable: busy)");
}

// Points the server will never take are told once with its answer, and the next batches are
// written.
TEST_F(InfluxWriteRunTest, RefusedPointsAreToldAndTheRunGoesOn) {
  Serve({kTypeConflict});
  const Observed run = Write(Batches());
  EXPECT_EQ(run.outcome.kind, InfluxWriteOutcome::Kind::Done);
  EXPECT_EQ(run.outcome.batches_refused, 1);
  EXPECT_EQ(run.outcome.points_written, 2);
  EXPECT_EQ(server_->Requests().size(), 3U);
  EXPECT_TRUE(run.pauses.empty());
  ASSERT_EQ(run.told.size(), 1U);
  EXPECT_EQ(run.told[0],
            "InfluxDB refused points of records 1 to 2: 400 Bad Request: partial write: field type "
            "conflict: input field \"battery_volt\" on measurement \"zavaz3\" is type string, "
            "already exists as type float dropped=1");
}

// An answer that faults the setup ends the run at once; a move is not followed, as the token
// would go with it.
TEST_F(InfluxWriteRunTest, ASetupFaultStopsAtOnce) {
  struct Case {
    std::string answer;
    std::string told;
  };
  const Case cases[] = {
      {kDatabaseMissing, "404 Not Found: database not found: \"zavaz3\""},
      {ScriptedHttpServer::Answer("401 Unauthorized", "{\"error\":\"authorization failed\"}"),
       "401 Unauthorized: authorization failed"},
      {ScriptedHttpServer::Answer("307 Temporary Redirect", "",
                                  "Location: http://elsewhere.example/write\r\n"),
       "307 Temporary Redirect (moved to http://elsewhere.example/write)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    Serve({c.answer});
    const Observed run = Write(Batches(), "s3cret");
    EXPECT_EQ(run.outcome.kind, InfluxWriteOutcome::Kind::SetupFault);
    EXPECT_EQ(run.outcome.points_written, 0);
    EXPECT_EQ(server_->Requests().size(), 1U);
    EXPECT_EQ(run.outcome.message,
              "InfluxDB at " + server_->Origin() + "/write?db=zavaz3 refused the write: " + c.told);
    EXPECT_EQ(run.outcome.message.find("s3cret"), std::string::npos);
  }
}

// The token goes in an Authorization header when there is one, and no such header otherwise;
// neither the URL's password nor the token is shown.
TEST_F(InfluxWriteRunTest, TheTokenIsSentOnlyWhenSet) {
  for (const std::string token : {"", "s3cret"}) {
    SCOPED_TRACE(token);
    Serve({kDatabaseMissing});
    const Observed run = Write(Batches(), token, "/write?db=zavaz3&u=me&p=pw");
    ASSERT_EQ(server_->Requests().size(), 1U);
    EXPECT_EQ(server_->Requests()[0].Header("Authorization"),
              token.empty() ? "" : "Token " + token);
    EXPECT_EQ(run.outcome.message.find("pw"), std::string::npos) << run.outcome.message;
  }
}

TEST_F(InfluxWriteRunTest, NothingToWritePostsNothing) {
  const Observed run = Write({});
  EXPECT_EQ(run.outcome.kind, InfluxWriteOutcome::Kind::Done);
  EXPECT_EQ(run.outcome.points_written, 0);
  EXPECT_TRUE(server_->Requests().empty());
}

}  // namespace
}  // namespace zavaz3
