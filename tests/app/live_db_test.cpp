// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "app/command/Command.h"
#include "app/command/LiveCommand.h"
#include "core/RecordStore.h"
#include "http/TelemetryFetchRun.h"
#include "share/TelemetryFetch.h"
#include "support/DbStandIn.h"
#include "support/HttpGet.h"
#include "support/NotifyListener.h"
#include "support/TempFolder.h"

namespace zavaz3 {
namespace {

using namespace std::chrono;
using testing::DbStandIn;
using testing::TempFolder;

const std::filesystem::path kSample =
    std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "samples" /
    "satnogs-2024-03-10.csv";

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "live_db_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// The sample export's lines (newest first) as the DB's telemetry API gives them: those of the
// hours [from, to) of the day.
std::string FramesJson(const std::vector<std::string>& lines, int from, int to) {
  std::string json;
  int id = 0;
  for (const std::string& line : lines) {
    const int hour = std::stoi(line.substr(11, 2));
    ++id;
    if (hour < from || hour >= to) continue;
    const std::size_t bar = line.find('|', 20);
    json += R"({"norad_cat_id": 99999, "timestamp": ")" + line.substr(0, 10) + "T" +
            line.substr(11, 8) + R"(Z", "frame": ")" + line.substr(20, bar - 20) +
            R"(", "observation_id": )" + std::to_string(id) + R"(, "observer": ")" +
            line.substr(line.rfind('|') + 1) + "\"}\n";
  }
  return json;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// `zavaz3 live satnogs-db:99999` in this process against the stand-in of SatNOGS DB, on clocks
// of the test: the pauses within a poll take no time, and the next poll comes when the test
// says so.
class LiveDbTest : public ::testing::Test {
 protected:
  LiveDbTest() {
    token_file = folder.Write("token", "secret\n");
    ::chmod(token_file.c_str(), 0600);
    clocks.steady = [this] { return steady; };
    clocks.pause = [this](QTimer& timer, milliseconds wait) {
      if (wait >= minutes(1)) {
        next_poll = &timer;  // started by the test
        poll_waits.push_back(wait);
        return;
      }
      steady += wait;
      timer.start(0);
    };
  }

  // Runs the command until `step` says it is done; it is asked every 20 ms, for a minute at
  // most. Returns the command's status.
  int Run(const std::function<bool()>& step, std::vector<std::string> options = {}) {
    next_poll = nullptr;
    QTimer watch;
    int asked = 0;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (step() || ++asked > 3000) {
        watch.stop();
        std::raise(SIGINT);
      }
    });
    watch.start(20);
    std::vector<std::string> args = {"satnogs-db:99999",
                                     "--db-url",
                                     db_url.empty() ? db.Url() : db_url,
                                     "--token-file",
                                     token_file,
                                     "--capture-dir",
                                     folder.File("capture"),
                                     "--csv",
                                     Csv(),
                                     "--since",
                                     "2024-03-10"};
    args.insert(args.end(), options.begin(), options.end());
    err.str("");
    CommandIo io{out, err, ','};
    return RunLiveCommand(args, io, clocks);
  }
  // Starts the next poll now.
  void PollNow() {
    QTimer* timer = next_poll;
    next_poll = nullptr;
    timer->start(0);
  }

  std::string Csv() const { return folder.File("live.csv"); }
  std::string Export() const { return folder.File("capture/satnogs-db-99999.csv"); }
  std::size_t Rows() const { return Lines(TempFolder::Read(Csv())).size(); }

  QCoreApplication& app = App();  // before the stand-in's process
  DbStandIn db{{"--token", "secret", "--page-size", "20"}};
  TempFolder folder;
  std::string token_file;
  FetchClocks clocks;
  steady_clock::time_point steady{};
  QTimer* next_poll = nullptr;
  std::vector<milliseconds> poll_waits;
  std::string db_url;  // empty: db's
  std::ostringstream out, err;
};

// Every frame of the DB becomes one record, in order, with its time in the DB, as `zavaz3
// satnogs` makes them of the export the polls kept: over a 429 and a 500 that a poll waits
// out, a restart, and a poll that fails.
TEST_F(LiveDbTest, EveryFrameOnceAcrossPollsFailuresAndARestart) {
  ASSERT_TRUE(db.Listening()) << db.Failure();
  const std::vector<std::string> sample = Lines(TempFolder::Read(kSample.string()));
  ASSERT_EQ(sample.size(), 189u);
  db.Serve(FramesJson(sample, 0, 10));
  db.Control("queue=ratelimit,error500");
  std::size_t first_rows = 0;
  EXPECT_EQ(Run(
                [&] {
                  first_rows = Rows();
                  return next_poll != nullptr;
                },
                {"-v"}),
            kExitSuccess)
      << err.str();
  // With -v the waits within the poll are told.
  const std::vector<std::string> told = Lines(err.str());
  ASSERT_EQ(told.size(), 4u) << err.str();
  EXPECT_EQ(told[0], "zavaz3: SatNOGS DB: the server asks to wait 1 s (HTTP 429); waiting");
  EXPECT_EQ(told[1].substr(0, 46), "zavaz3: SatNOGS DB: HTTP 500; trying again in ");
  EXPECT_EQ(told[2], "zavaz3: polled SatNOGS DB, NORAD 99999: " + std::to_string(first_rows - 1) +
                         " new frames");
  EXPECT_EQ(told[3], "zavaz3: " + std::to_string(first_rows - 1) + " records decoded; " +
                         std::to_string(first_rows - 1) + " rows in the CSV");
  EXPECT_GT(first_rows, 1u);

  // Started again: it goes on from the newest frame held. Two polls: one that brings new
  // frames, one that fails and is told, one that brings the rest.
  db.Serve(FramesJson(sample, 10, 20));
  int step = 0;
  std::size_t second_rows = 0;
  const auto script = [&] {
    if (next_poll == nullptr) return false;
    if (step == 0) {
      second_rows = Rows();
      db.Control("mode=error500&count=4");
      ++step;
      PollNow();
      return false;
    }
    if (step == 1) {
      EXPECT_EQ(Rows(), second_rows);
      db.Serve(FramesJson(sample, 20, 24));
      ++step;
      PollNow();
      return false;
    }
    return true;
  };
  EXPECT_EQ(Run(script), kExitSuccess) << err.str();
  EXPECT_EQ(err.str(),
            "zavaz3: SatNOGS DB: HTTP 500; gave up after 3 retries; next poll in 600 s\n"
            "zavaz3: SatNOGS DB answers again\n");
  EXPECT_GT(second_rows, first_rows);
  EXPECT_EQ(poll_waits, std::vector<milliseconds>(4, minutes(10)));

  std::ostringstream read_out, read_err;
  CommandIo read_io{read_out, read_err, ','};
  const std::string read_csv = folder.File("read.csv");
  ASSERT_EQ(RunCommand({"satnogs", "--csv", read_csv, Export()}, read_io), kExitSuccess)
      << read_err.str();
  const std::vector<std::string> live = Lines(TempFolder::Read(Csv()));
  EXPECT_GT(live.size(), second_rows);
  EXPECT_EQ(live, Lines(TempFolder::Read(read_csv)));
  // What the sample holds, less the lines that came twice from one station.
  EXPECT_EQ(Lines(TempFolder::Read(Export())).size(), 184u);
}

// Under systemd: ready at once, alive on the watchdog, and the status says when the last poll
// completed and how many frames it brought. The page and the monitor have the records too.
TEST_F(LiveDbTest, TellsTheServiceManagerAndThePageOfThePolls) {
  ASSERT_TRUE(db.Listening()) << db.Failure();
  db.Serve(FramesJson(Lines(TempFolder::Read(kSample.string())), 21, 22));
  clocks.wall = [] { return sys_days(2024y / 3 / 11) + 8h + 30s; };
  testing::NotifyListener manager(folder.File("notify"));
  ASSERT_TRUE(manager.Bound());
  ::setenv("NOTIFY_SOCKET", folder.File("notify").c_str(), 1);
  ::setenv("WATCHDOG_USEC", "200000", 1);
  const auto Status = [&] {
    std::string last;
    for (const auto& message : manager.Received()) {
      if (message.text.starts_with("STATUS=")) last = message.text.substr(7);
    }
    return last;
  };
  const auto Count = [&](const std::string& text) {
    const auto& got = manager.Received();
    return std::count_if(got.begin(), got.end(), [&](const auto& m) { return m.text == text; });
  };
  int port = 0;
  {
    QTcpServer probe;  // a free port of the loopback
    probe.listen(QHostAddress::LocalHost);
    port = probe.serverPort();
  }
  testing::HttpAnswer latest;
  const std::string monitor = folder.File("monitor.txt");
  EXPECT_EQ(Run(
                [&] {
                  if (Count("WATCHDOG=1") < 2 || Status().find("frames;") == std::string::npos) {
                    return false;
                  }
                  latest = testing::HttpGet(port, "/api/latest");
                  return true;
                },
                {"--http", "127.0.0.1:" + std::to_string(port), "--monitor", monitor}),
            kExitSuccess)
      << err.str();
  ::unsetenv("NOTIFY_SOCKET");
  ::unsetenv("WATCHDOG_USEC");
  ASSERT_FALSE(manager.Received().empty());
  EXPECT_EQ(manager.Received().front().text, "READY=1");
  EXPECT_EQ(manager.Received().back().text, "STOPPING=1");
  const std::string status = Status();
  EXPECT_EQ(status.substr(0, status.rfind("; last ")),
            "polling SatNOGS DB, NORAD 99999; last complete poll 08:00:30 UTC; " +
                std::to_string(Rows() - 1) + " frames");
  ASSERT_EQ(latest.status, 200);
  const auto json = nlohmann::json::parse(latest.body);
  EXPECT_EQ(json["records"], Rows() - 1);
  EXPECT_EQ(json["link"]["name"], "SatNOGS DB, NORAD 99999");
  EXPECT_EQ(json["link"]["connected"], true);
  const std::vector<std::string> rows = Lines(TempFolder::Read(Csv()));
  const std::vector<std::string> monitored = Lines(TempFolder::Read(monitor));
  ASSERT_EQ(monitored.size(), rows.size() - 1);
  // The time of the DB, the same in both.
  EXPECT_EQ(monitored.back().substr(0, 22), rows.back().substr(0, 19) + " | ");
}

// The page charts the export the polls keep: its series and its CSV over the whole day are
// the records of the run's CSV, which are those `zavaz3 satnogs` reads of the export.
TEST_F(LiveDbTest, ThePageChartsTheExportThePollsKeep) {
  ASSERT_TRUE(db.Listening()) << db.Failure();
  db.Serve(FramesJson(Lines(TempFolder::Read(kSample.string())), 0, 24));
  int port = 0;
  {
    QTcpServer probe;  // a free port of the loopback
    probe.listen(QHostAddress::LocalHost);
    port = probe.serverPort();
  }
  constexpr std::int64_t kDay = 1710028800000;  // 2024-03-10 00:00:00 UTC
  constexpr std::int64_t kHour = 3'600'000;
  const std::string range =
      "&from=" + std::to_string(kDay) + "&to=" + std::to_string(kDay + 24 * kHour);
  testing::HttpAnswer series, records, everything;
  EXPECT_EQ(Run(
                [&] {
                  if (next_poll == nullptr) return false;
                  series =
                      testing::HttpGet(port, "/api/series?parameter=mcu_temp&points=24" + range);
                  records = testing::HttpGet(port, "/api/records.csv?" + range.substr(1));
                  everything = testing::HttpGet(port, "/api/records.csv");
                  return true;
                },
                {"--http", "127.0.0.1:" + std::to_string(port)}),
            kExitSuccess)
      << err.str();
  const std::vector<std::string> rows = Lines(TempFolder::Read(Csv()));
  ASSERT_GT(rows.size(), 100u);
  ASSERT_EQ(records.status, 200) << records.body;
  EXPECT_EQ(Lines(records.body), rows);
  // The range the page asks for "all": from the export's oldest record on.
  ASSERT_EQ(everything.status, 200) << everything.body;
  EXPECT_EQ(everything.body, records.body);

  // A column an hour: the time of its first record and how many it holds, as the rows say.
  std::map<std::int64_t, std::pair<std::string, std::int64_t>> hours;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    auto [at, added] =
        hours.try_emplace(std::stoi(rows[r].substr(11, 2)), rows[r].substr(0, 19), 0);
    at->second.first = std::min(at->second.first, rows[r].substr(0, 19));
    ++at->second.second;
  }
  ASSERT_EQ(series.status, 200) << series.body;
  const auto columns = nlohmann::json::parse(series.body)["columns"];
  ASSERT_EQ(columns.size(), hours.size());
  std::size_t c = 0;
  for (const auto& [hour, first] : hours) {
    const auto ms = columns[c][0].get<std::int64_t>();
    EXPECT_EQ((ms - kDay) / kHour, hour);
    const std::int64_t second = (ms - kDay) % kHour / 1000;
    char time[32];
    std::snprintf(time, sizeof time, "2024-03-10 %02d:%02d:%02d", static_cast<int>(hour),
                  static_cast<int>(second / 60), static_cast<int>(second % 60));
    EXPECT_EQ(time, first.first);
    EXPECT_EQ(columns[c][3], first.second) << hour;
    ++c;
  }
}

// The DB gives the newest second held again at each poll: an export to which that adds nothing
// is not written again (the same file, no new one renamed over it).
TEST_F(LiveDbTest, APollThatBringsNothingNewLeavesTheExportAsItIs) {
  ASSERT_TRUE(db.Listening()) << db.Failure();
  db.Serve(FramesJson(Lines(TempFolder::Read(kSample.string())), 21, 22));
  const auto Inode = [this] {
    struct stat status {};
    return ::stat(Export().c_str(), &status) == 0 ? status.st_ino : 0;
  };
  ino_t first = 0;
  int gets = 0;
  EXPECT_EQ(Run([&] {
              if (next_poll == nullptr) return false;
              if (first == 0) {
                first = Inode();
                gets = db.Gets();
                PollNow();
                return false;
              }
              return true;
            }),
            kExitSuccess)
      << err.str();
  EXPECT_NE(first, 0u);
  EXPECT_EQ(db.Gets(), gets + 1);
  EXPECT_EQ(Inode(), first);
  EXPECT_EQ(poll_waits.size(), 2u);
}

// A server that asks for more than a poll waits within itself (an hour): the poll fails, and the
// next one comes after that hour rather than after the interval.
TEST_F(LiveDbTest, ALong429PutsTheNextPollOff) {
  ASSERT_TRUE(db.Listening()) << db.Failure();
  db.Control("mode=ratelimit&count=1&delay=3600");
  EXPECT_EQ(Run([&] { return next_poll != nullptr; }), kExitSuccess) << err.str();
  EXPECT_EQ(err.str(),
            "zavaz3: SatNOGS DB: the server asks to wait 3600 s more (HTTP 429) after 0 s without "
            "a page; gave up, as waiting for one is limited to 30 min; next poll in 3600 s\n");
  EXPECT_EQ(poll_waits, std::vector<milliseconds>{hours(1)});
  EXPECT_FALSE(std::filesystem::exists(Export()));
}

// A first poll that brings more frames than the record store holds: every one becomes a row.
TEST_F(LiveDbTest, APollOfMoreFramesThanTheRecordStoreHoldsKeepsEveryRow) {
  DbStandIn big({"--token", "secret", "--page-size", "10000"});
  ASSERT_TRUE(big.Listening()) << big.Failure();
  constexpr int kFrames = RecordStore::kMaxRecords + 100;
  std::string json;
  const SysSeconds start = sys_days(2024y / 3 / 10);
  for (int n = 0; n < kFrames; ++n) {
    std::string time = FetchTimeText(start + seconds(n));
    char counter[16];
    std::snprintf(counter, sizeof counter, "%06X", n);
    json +=
        R"({"norad_cat_id": 99999, "timestamp": ")" + time + R"(", "frame": "800000)" + counter +
        R"(56493056455A5A4156415A3301000007B0EC7F2DA53C07D1FFFF800001", "observer": "S"})" + "\n";
  }
  big.Serve(json);
  db_url = big.Url();
  EXPECT_EQ(Run([&] { return next_poll != nullptr; }), kExitSuccess) << err.str();
  EXPECT_EQ(err.str(), "");
  const std::vector<std::string> rows = Lines(TempFolder::Read(Csv()));
  ASSERT_EQ(rows.size(), kFrames + 1u);
  EXPECT_EQ(rows[1].substr(0, 20), "2024-03-10 00:00:00;");
  const std::string last = FetchTimeText(start + seconds(kFrames - 1));  // "…THH:MM:SSZ"
  EXPECT_EQ(rows.back().substr(0, 20), last.substr(0, 10) + " " + last.substr(11, 8) + ";");
}

// No token: a usage error before anything is asked; nor is a frame of the DB shared back.
TEST_F(LiveDbTest, UsageErrors) {
  ASSERT_TRUE(db.Listening()) << db.Failure();
  ::unsetenv("SATNOGS_DB_TOKEN");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"satnogs-db:99999", "--db-url", db.Url()},
       "zavaz3: no API token: give --token-file or set SATNOGS_DB_TOKEN\n"},
      {{"satnogs-db:99999", "--share", "--token-file", token_file},
       "zavaz3: --share goes with a KISS link: frames of SatNOGS DB are not shared back\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream c_out, c_err;
    CommandIo io{c_out, c_err};
    EXPECT_EQ(RunLiveCommand(c.args, io, clocks), kExitUsage);
    EXPECT_EQ(c_err.str().substr(0, c.err.size()), c.err);
  }
  EXPECT_EQ(db.Gets(), 0);
}

}  // namespace
}  // namespace zavaz3
