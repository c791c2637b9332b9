// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command/LiveCommand.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>

#include "app/command/Command.h"
#include "config/ConfigLoad.h"
#include "core/Clock.h"
#include "core/SessionState.h"
#include "sources/DailyCapture.h"
#include "support/DailyEntries.h"
#include "support/Hex.h"
#include "support/HttpGet.h"
#include "support/NotifyListener.h"
#include "support/ProgramPath.h"
#include "support/TempFolder.h"

namespace zavaz3 {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::NotifyListener;
using testing::TempFolder;
using testing::WithoutTimestampFrames;
using Frame = std::vector<std::uint8_t>;

TEST(LiveOptionsParsed, EndpointAndOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string host;
    int port;
    std::string csv;
    std::string error;
  };
  const Case cases[] = {
      {{"localhost:8001"}, "localhost", 8001, "", ""},
      {{"--csv", "out.csv", "10.0.0.2:1"}, "10.0.0.2", 1, "out.csv", ""},
      {{"[::1]:65535", "--csv=x.csv"}, "::1", 65535, "x.csv", ""},
      {{"host:0"}, "", 0, "", "'host:0' is not HOST:PORT with a port 1..65535, nor a device"},
      {{"host:65536"},
       "",
       0,
       "",
       "'host:65536' is not HOST:PORT with a port 1..65535, nor a device"},
      {{"host"}, "", 0, "", "'host' is not HOST:PORT with a port 1..65535, nor a device"},
      {{":80"}, "", 0, "", "':80' is not HOST:PORT with a port 1..65535, nor a device"},
      {{"a:1", "b:2"}, "", 0, "", "more than one HOST:PORT or device given"},
      {{"--csv"}, "", 0, "", "--csv needs a path"},
      {{"a:1", "--image", "x"}, "", 0, "", "unknown option '--image'"},
      {{}, "", 0, "", "no HOST:PORT or device given"},
      {{"a:1", "--baud", "9600"}, "", 0, "", "--baud goes with a serial device"},
      {{"/dev/ttyUSB0", "--baud=0"},
       "",
       0,
       "",
       "--baud takes a number of bits per second, 50..4000000"},
      {{"a:1", "--idle-timeout", "x"},
       "",
       0,
       "",
       "--idle-timeout takes a number of seconds, 1..86400"},
      {{"a:1", "-v=1"}, "", 0, "", "-v takes no value"},
      {{"a:1", "--http", "80x"},
       "",
       0,
       "",
       "--http takes [ADDR:]PORT: a port 1..65535, after an IP address and \":\" to listen on "
       "more than 127.0.0.1 (\"0.0.0.0:8080\", \"[::]:8080\")"},
  };
  for (const Case& c : cases) {
    const LiveOptionsParse parse = LiveOptionsParsed(c.args);
    EXPECT_EQ(parse.error, c.error) << c.args.size();
    if (!c.error.empty()) continue;
    EXPECT_EQ(parse.options.host, c.host);
    EXPECT_EQ(parse.options.port, c.port);
    EXPECT_EQ(parse.options.csv_path, c.csv);
  }
}

TEST(LiveOptionsParsed, ASerialDeviceAndItsSpeedAndTheIdleTimeout) {
  const std::vector<std::string> args = {"--baud", "19200", "/dev/ttyUSB0", "--idle-timeout=300"};
  const LiveOptionsParse parse = LiveOptionsParsed(args);
  ASSERT_EQ(parse.error, "");
  EXPECT_EQ(parse.options.device, "/dev/ttyUSB0");
  EXPECT_EQ(parse.options.host, "");
  EXPECT_EQ(parse.options.baud, 19200);
  EXPECT_EQ(parse.options.idle_timeout_seconds, 300);
  const std::vector<std::string> defaults = {"/dev/kisstnc"};
  EXPECT_EQ(LiveOptionsParsed(defaults).options.baud, 9600);
  EXPECT_EQ(LiveOptionsParsed(defaults).options.idle_timeout_seconds, 0);
}

TEST(LiveOptionsParsed, TheStationForSharing) {
  const std::vector<std::string> args{
      "a:1",        "--share", "--callsign",  "dl1abc",
      "--latitude", "-33.5",   "--longitude", "151",
      "--norad",    "99999",   "--sids-url",  "http://localhost:9/api/telemetry/"};
  const LiveOptionsParse parse = LiveOptionsParsed(args);
  ASSERT_EQ(parse.error, "");
  EXPECT_TRUE(parse.options.share);
  EXPECT_EQ(parse.options.station.callsign, "DL1ABC");
  EXPECT_EQ(parse.options.station.latitude, -33.5);
  EXPECT_EQ(parse.options.station.norad_id, 99999);
  EXPECT_EQ(parse.options.station.sids_url, "http://localhost:9/api/telemetry/");
  // Options left out leave conf.ini's settings, and its default URL, as they are.
  const StationSettings base =
      ConfigParse("SIDS_URL=http://db.example/t/\nNORAD_ID=1\n").settings.station;
  const LiveOptionsParse some = LiveOptionsParsed(std::vector<std::string>{"a:1", "--norad", "7"});
  const StationSettings merged = StationOverridden(base, some.options.station);
  EXPECT_EQ(merged.sids_url, "http://db.example/t/");
  EXPECT_EQ(merged.norad_id, 7);

  const std::pair<std::string, std::string> bad[] = {
      {"--latitude=91", "--latitude takes degrees -90..90, north positive"},
      {"--longitude=east", "--longitude takes degrees -180..180, east positive"},
      {"--norad=0", "--norad takes a NORAD ID 1..999999999"},
      {"--sids-url=db.satnogs.org", "--sids-url takes an http:// or https:// URL"},
  };
  for (const auto& [arg, error] : bad) {
    EXPECT_EQ(LiveOptionsParsed(std::vector<std::string>{"a:1", arg}).error, error) << arg;
  }
}

TEST(LiveOptionsParsed, InfluxDB) {
  const std::vector<std::string> args{"a:1", "--influx", "https://h:8086/write?db=Z",
                                      "--influx-token-file", "/run/token"};
  const LiveOptionsParse parse = LiveOptionsParsed(args);
  ASSERT_EQ(parse.error, "");
  EXPECT_EQ(parse.options.influx_url, "https://h:8086/write?db=Z");
  EXPECT_EQ(parse.options.influx_token_file, "/run/token");
  for (const char* url : {"h:8086/write?db=z", "http://", "ftp://h/write"}) {
    EXPECT_EQ(LiveOptionsParsed(std::vector<std::string>{"a:1", "--influx", url}).error,
              "--influx takes the http:// or https:// URL of InfluxDB's write API")
        << url;
  }
}

// A token file that others may read is told, and nothing starts: the token is never shown.
TEST(RunLiveCommand, InfluxDBRefusesAnOpenTokenFile) {
  TempFolder dir;
  const std::string token = dir.Write("token", "s3cret\n");
  std::filesystem::permissions(token, std::filesystem::perms::others_read,
                               std::filesystem::perm_options::add);
  std::ostringstream out, err;
  CommandIo io{out, err};
  EXPECT_EQ(RunCommand({"live", "127.0.0.1:1", "--capture-dir", dir.Path().string(), "--influx",
                        "http://127.0.0.1:1/write?db=z", "--influx-token-file", token},
                       io),
            kExitUsage);
  EXPECT_EQ(err.str(), "zavaz3: " + token + " may be read by others than its owner: chmod 600 " +
                           token + "\n");
}

// A token file without a database to post to is a mistake of the command line, told as one.
TEST(RunLiveCommand, AnInfluxTokenFileWithoutInfluxDBIsAUsageError) {
  TempFolder dir;
  const std::string token = dir.Write("token", "s3cret\n");
  std::filesystem::permissions(token, std::filesystem::perms::owner_read,
                               std::filesystem::perm_options::replace);
  std::ostringstream out, err;
  CommandIo io{out, err};
  EXPECT_EQ(RunCommand({"live", "127.0.0.1:1", "--capture-dir", dir.Path().string(),
                        "--influx-token-file", token},
                       io),
            kExitUsage);
  EXPECT_NE(err.str().find("--influx-token-file goes with --influx (or INFLUX_URL in conf.ini)"),
            std::string::npos)
      << err.str();
}

TEST(LiveOptionsParsed, SatnogsDbAsTheSource) {
  const std::vector<std::string> args = {
      "satnogs-db:99999", "--db-url",   "http://127.0.0.1:9/api", "--poll", "90s",
      "--since",          "2024-03-10", "--token-file",           "t"};
  const LiveOptionsParse parse = LiveOptionsParsed(args);
  ASSERT_EQ(parse.error, "");
  EXPECT_EQ(parse.options.db_norad, 99999);
  EXPECT_EQ(parse.options.db_url, "http://127.0.0.1:9/api/");
  EXPECT_EQ(parse.options.poll, 90s);
  EXPECT_EQ(parse.options.since, std::chrono::sys_days(std::chrono::year(2024) / 3 / 10));
  EXPECT_EQ(parse.options.token_file, "t");
  EXPECT_EQ(parse.options.host, "");
  const LiveOptionsParse defaults = LiveOptionsParsed(std::vector<std::string>{"satnogs-db:7"});
  EXPECT_EQ(defaults.options.poll, 10min);
  EXPECT_EQ(defaults.options.since, std::nullopt);
  EXPECT_EQ(defaults.options.db_url, "");

  const std::pair<std::vector<std::string>, std::string> bad[] = {
      {{"satnogs-db:0"}, "'satnogs-db:0' is not satnogs-db:NORAD with a NORAD ID 1..999999999"},
      {{"satnogs-db:"}, "'satnogs-db:' is not satnogs-db:NORAD with a NORAD ID 1..999999999"},
      {{"satnogs-db:7x"}, "'satnogs-db:7x' is not satnogs-db:NORAD with a NORAD ID 1..999999999"},
      {{"satnogs-db:7", "--poll", "59s"}, "--poll takes a time from 1 min to 24 h: 90s, 10m, 1h"},
      {{"satnogs-db:7", "--poll", "0"}, "--poll takes a time from 1 min to 24 h: 90s, 10m, 1h"},
      {{"satnogs-db:7", "--poll", "2d"}, "--poll takes a time from 1 min to 24 h: 90s, 10m, 1h"},
      {{"satnogs-db:7", "--since", "yesterday"},
       "--since takes YYYY-MM-DD or YYYY-MM-DDTHH:MM:SSZ"},
      {{"satnogs-db:7", "--share"},
       "--share goes with a KISS link: frames of SatNOGS DB are not shared back"},
      {{"satnogs-db:7", "--idle-timeout", "60"}, "--idle-timeout goes with a KISS link"},
      {{"satnogs-db:7", "--baud", "9600"}, "--baud goes with a serial device"},
      {{"a:1", "--poll", "10m"}, "--poll goes with satnogs-db:NORAD"},
      {{"/dev/ttyUSB0", "--db-url", "http://x/"}, "--db-url goes with satnogs-db:NORAD"},
      {{"a:1", "--since", "2024-03-10"}, "--since goes with satnogs-db:NORAD"},
      {{"a:1", "--token-file", "t"}, "--token-file goes with satnogs-db:NORAD"},
  };
  for (const auto& [arguments, error] : bad) {
    EXPECT_EQ(LiveOptionsParsed(arguments).error, error) << arguments[0];
  }
}

TEST(RunLiveCommand, SharingRefusesToStartNamingWhatIsMissing) {
  std::ostringstream out, err;
  CommandIo io{out, err};
  EXPECT_EQ(
      RunCommand({"live", "127.0.0.1:1", "--share", "--callsign", "N0CALL", "--norad", "5"}, io),
      kExitUsage);
  EXPECT_EQ(err.str(),
            "zavaz3: --share needs the station's latitude (--latitude or LATITUDE in conf.ini), "
            "longitude (--longitude or LONGITUDE in conf.ini)\n");
}

TEST(ReconnectPause, GrowsFromOneSecondToThirty) {
  const std::pair<int, std::chrono::milliseconds> cases[] = {
      {0, 1s}, {1, 2s}, {2, 4s}, {3, 8s}, {4, 16s}, {5, 30s}, {6, 30s}, {1000, 30s},
  };
  for (const auto& [failures, pause] : cases) EXPECT_EQ(ReconnectPause(failures), pause);
}

// A whole receiving run in this process: a loopback KISS server sends two live frames in one
// write and a frame of another length, then SIGINT ends the command.
class LoopbackRun : public ::testing::Test {
 protected:
  LoopbackRun() : app(argc, argv) {
    // FEND, command byte 0, 35 telemetry bytes of the spacecraft and 66 more bytes, FEND.
    frame = Bytes(
        "C0 00 80 0000 000007 564930 56455A 5A4156 415A33 0100 0007 B0 EC 7F 2D A5 "
        "3C 07D1 FFFF 8000 01");
    frame.resize(frame.size() + 66, 0x11);
    frame.push_back(0xC0);
    const Frame other = Bytes("C0 00 01 02 03 C0");
    for (const Frame* b : std::initializer_list<const Frame*>{&frame, &frame, &other}) {
      burst.append(reinterpret_cast<const char*>(b->data()), qsizetype(b->size()));
    }
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      peer = server.nextPendingConnection();
      ++connections;
      if (send_on_connect) peer->write(burst);
    });
  }

  // Runs the command with the options after HOST:PORT and --capture-dir; returns its status.
  // The server sends the burst to every connection. `done` is asked every 20 ms while the
  // command runs; the stop signal comes once it says so, or after 5 s at the latest.
  int Run(const std::vector<std::string>& options, const std::function<bool()>& done = nullptr) {
    if (!server.listen(QHostAddress::LocalHost)) return -1;
    QTimer watch;
    int polls = 0;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if ((done ? done() : CapturedBytes() >= 2 * frame.size()) || ++polls > 250) {
        watch.stop();
        std::raise(SIGINT);
      }
    });
    watch.start(20);

    CommandIo io{out, err, ','};
    std::vector<std::string> args = {"127.0.0.1:" + std::to_string(server.serverPort()),
                                     "--capture-dir", dir.Path().string()};
    args.insert(args.end(), options.begin(), options.end());
    const int status = RunLiveCommand(args, io);
    server.close();
    return status;
  }

  std::uintmax_t CapturedBytes() const {
    std::uintmax_t captured = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      if (entry.is_regular_file() && entry.path().extension() == ".kss") {
        captured += entry.file_size();
      }
    }
    return captured;
  }

  static long Lines(const std::string& path) {
    const std::string text = TempFolder::Read(path);
    return std::count(text.begin(), text.end(), '\n');
  }

  // The daily capture files of the run.
  std::vector<std::filesystem::path> Captures() const {
    std::vector<std::filesystem::path> captures;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      if (entry.path().extension() == ".kss") captures.push_back(entry.path());
    }
    return captures;
  }

  // Checks that the daily capture file holds both frames, each after a timestamp frame.
  void ExpectBothFramesCaptured() const {
    const std::vector<std::filesystem::path> captures = Captures();
    ASSERT_EQ(captures.size(), 1u);
    EXPECT_NE(captures[0].filename().string().find("_VI0VEZ (ZAVAZ3).kss"), std::string::npos)
        << captures[0];
    const std::string expected(reinterpret_cast<const char*>(frame.data()), frame.size());
    int stamps = 0;
    EXPECT_EQ(WithoutTimestampFrames(TempFolder::Read(captures[0].string()), &stamps),
              expected + expected);
    EXPECT_EQ(stamps, 2);
  }

  int argc = 1;
  char name[18] = "live_command_test";
  char* argv[2] = {name, nullptr};
  QCoreApplication app;
  TempFolder dir;
  Frame frame;
  QByteArray burst;
  QTcpServer server;
  QTcpSocket* peer = nullptr;  // the last connection
  int connections = 0;
  bool send_on_connect = true;
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(LoopbackRun, DecodesLogsAndStopsCleanlyOnSignal) {
  EXPECT_EQ(Run({"--csv", dir.File("live.csv"), "--monitor", "-"}), kExitSuccess) << err.str();

  const std::string monitor = out.str();
  EXPECT_EQ(std::count(monitor.begin(), monitor.end(), '\n'), 2) << monitor;
  const std::string csv = TempFolder::Read(dir.File("live.csv"));
  EXPECT_NE(csv.find(";128;7;256;7;3,52;-20;127;45;3,3;1,2;2001;-1;-32768;1;\r\n"),
            std::string::npos)
      << csv;
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3);  // header and two records
  ExpectBothFramesCaptured();
}

// What a run writes into its daily capture, `zavaz3 kiss` reads back as the run's CSV rows: the
// same values, and the same times to the second.
TEST_F(LoopbackRun, TheDailyCaptureDecodesToTheRowsOfTheRun) {
  const std::string live_csv = dir.File("live.csv");
  ASSERT_EQ(Run({"--csv", live_csv}), kExitSuccess) << err.str();
  const std::vector<std::filesystem::path> captures = Captures();
  ASSERT_EQ(captures.size(), 1u);
  std::ostringstream read_out;
  std::ostringstream read_err;
  CommandIo io{read_out, read_err, ','};
  const std::string read_csv = dir.File("read.csv");
  ASSERT_EQ(RunCommand({"kiss", "--csv", read_csv, captures[0].string()}, io), kExitSuccess)
      << read_err.str();
  // Rows without their line ends; the time to the second, the rest whole.
  const auto rows = [](const std::string& csv) {
    std::vector<std::string> found;
    std::istringstream lines(csv);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const std::size_t time_end = line.find(';');
      if (time_end == std::string::npos) continue;
      found.push_back(line.substr(0, std::min<std::size_t>(time_end, 19)) + line.substr(time_end));
    }
    return found;
  };
  const std::vector<std::string> live = rows(TempFolder::Read(live_csv));
  ASSERT_EQ(live.size(), 3u);  // the header and two rows
  EXPECT_EQ(rows(TempFolder::Read(read_csv)), live);
}

// timeout and process-group kills send the stop twice; the second may come after the run ended.
TEST_F(LoopbackRun, AStopThatComesAgainAfterTheEndChangesNothing) {
  EXPECT_EQ(Run({}), kExitSuccess) << err.str();
  std::raise(SIGTERM);  // would end this test's process, were it not ignored
  std::raise(SIGINT);
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
}

TEST_F(LoopbackRun, TheMonitorFileIsAppendedTo) {
  const std::string log = dir.Write("monitor.txt", "a line of an earlier run\r\n");
  EXPECT_EQ(Run({"--monitor", log, "--csv", "-"}), kExitSuccess) << err.str();
  const std::string monitor = TempFolder::Read(log);
  EXPECT_EQ(monitor.substr(0, 26), "a line of an earlier run\r\n");
  EXPECT_EQ(std::count(monitor.begin(), monitor.end(), '\n'), 3) << monitor;
  const std::string csv = out.str();
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3);  // the CSV
}

TEST_F(LoopbackRun, AMonitorThatCannotBeWrittenIsToldOnceAndReceivingGoesOn) {
  EXPECT_EQ(Run({"--monitor", "/dev/full"}), kExitFileFailed);
  EXPECT_EQ(err.str(), "zavaz3: cannot write /dev/full: No space left on device\n");
  ExpectBothFramesCaptured();
}

// Rows are in the file as soon as their frames are decoded, not only at the end; a receiver
// started again appends, without a second header, and counts on from the file's last row.
TEST_F(LoopbackRun, CsvRowsAreWrittenAsFramesComeAndARestartAppends) {
  const std::string csv = dir.File("live.csv");
  long lines_while_running = 0;
  EXPECT_EQ(Run({"--csv", csv},
                [&] {
                  lines_while_running = Lines(csv);
                  return lines_while_running == 3;
                }),
            kExitSuccess)
      << err.str();
  EXPECT_EQ(lines_while_running, 3);  // the header and two rows, before the stop
  const std::string first_run = TempFolder::Read(csv);
  ASSERT_EQ(first_run.substr(0, 5), "time;");

  EXPECT_EQ(Run({"--csv", csv, "-v"}, [&] { return Lines(csv) == 5; }), kExitSuccess);
  const std::string both_runs = TempFolder::Read(csv);
  EXPECT_EQ(both_runs.substr(0, first_run.size()), first_run);
  EXPECT_EQ(both_runs.find("time;", 1), std::string::npos);
  EXPECT_EQ(Lines(csv), 5);
  EXPECT_NE(err.str().find("2 records decoded; 4 rows in the CSV"), std::string::npos) << err.str();
}

// A row torn by a power cut is ended, so that the next row starts a line of its own.
TEST_F(LoopbackRun, ATornLastRowIsEnded) {
  const std::string csv = dir.Write("live.csv", "time;header\r\n2024-03-10 10:00:00;1;2");
  EXPECT_EQ(Run({"--csv", csv}, [&] { return Lines(csv) == 4; }), kExitSuccess) << err.str();
  const std::string text = TempFolder::Read(csv);
  const std::string ended = "time;header\r\n2024-03-10 10:00:00;1;2\r\n";
  EXPECT_EQ(text.substr(0, ended.size()), ended);
  EXPECT_EQ(Lines(csv), 4);
}

TEST_F(LoopbackRun, ACsvThatCannotBeWrittenStopsTheCommandAtOnce) {
  EXPECT_EQ(Run({"--csv", dir.File("missing/live.csv")}), kExitFileFailed);
  EXPECT_EQ(err.str(), "zavaz3: cannot write " + dir.File("missing/live.csv") +
                           ": No such file or directory\n");
  EXPECT_EQ(connections, 0);
}

// Every frame fails to reach the daily file: that is told once, and the run ends with status 1.
TEST_F(LoopbackRun, ACaptureThatCannotBeWrittenIsToldOnceAndFailsTheRun) {
  const std::string daily =
      DailyCapturePath(dir.Path(), std::chrono::system_clock::now(), "VI0VEZ (ZAVAZ3)").string();
  std::filesystem::create_directory(daily);  // a folder where the file would go
  EXPECT_EQ(Run({"--monitor", dir.File("monitor.txt")},
                [&] { return Lines(dir.File("monitor.txt")) == 2; }),
            kExitFileFailed);
  EXPECT_EQ(err.str(), "zavaz3: cannot write " + daily + ": Is a directory\n");
}

// With -v each new capture line is told, and at the end the totals with what was dropped (the
// frame of another length).
TEST_F(LoopbackRun, VerboseTellsTheCapturesAndAtTheEndTheDrops) {
  const std::string daily =
      DailyCapturePath(dir.Path(), std::chrono::system_clock::now(), "VI0VEZ (ZAVAZ3)").string();
  quint16 port = 0;
  EXPECT_EQ(Run({"-v"},
                [&] {
                  port = server.serverPort();
                  return CapturedBytes() >= 2 * frame.size();
                }),
            kExitSuccess)
      << err.str();
  // An entry is the frame after a timestamp frame of 10 bytes, or up to 18 with escapes: told
  // once for frames whose entries have the same size.
  std::vector<std::string> told;
  std::istringstream err_lines(err.str());
  for (std::string line; std::getline(err_lines, line);) {
    const std::size_t added = line.find(" bytes has been added to ");
    if (added != std::string::npos) {
      const long size = std::stol(line.substr(8, added - 8));
      EXPECT_GE(size, static_cast<long>(frame.size()) + 10) << line;
      EXPECT_LE(size, static_cast<long>(frame.size()) + 18) << line;
      line = "zavaz3: N" + line.substr(added);
      if (!told.empty() && told.back() == line) continue;
    }
    told.push_back(line);
  }
  const std::vector<std::string> expected = {
      "zavaz3: connected to 127.0.0.1:" + std::to_string(port),
      "zavaz3: N bytes has been added to " + daily,
      "zavaz3: 2 records decoded",
      "zavaz3: frames dropped: 1 without a 101-byte payload, 0 longer than 65536 bytes",
  };
  EXPECT_EQ(told, expected) << err.str();
}

// More records than the store holds, over many arrivals: each becomes a row, and the record
// limit never comes, as the store starts again after each arrival.
TEST_F(LoopbackRun, ARunLongerThanTheRecordStoreKeepsEveryRow) {
  constexpr long kFrames = RecordStore::kMaxRecords + 100;
  burst.clear();
  for (long n = 0; n < kFrames; ++n) {
    burst.append(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()));
  }
  const std::string csv = dir.File("live.csv");
  EXPECT_EQ(Run({"--csv", csv}, [&] { return Lines(csv) == kFrames + 1; }), kExitSuccess)
      << err.str();
  EXPECT_EQ(Lines(csv), kFrames + 1);
  EXPECT_EQ(err.str(), "");
}

// A server that stays silent past the idle timeout is left, and connected to again.
TEST_F(LoopbackRun, ASilentLinkIsLeftAfterTheIdleTimeoutAndConnectedAgain) {
  send_on_connect = false;
  EXPECT_EQ(Run({"--idle-timeout", "1"}, [&] { return connections == 2; }), kExitSuccess);
  EXPECT_EQ(connections, 2);
  EXPECT_NE(err.str().find(": no byte for 1 s; next attempt in 1 s\n"), std::string::npos)
      << err.str();
}

// After log rotation (the files renamed), SIGHUP makes the receiver write to new files.
TEST_F(LoopbackRun, HangupReopensTheLogFiles) {
  const std::string csv = dir.File("live.csv");
  const std::string monitor = dir.File("monitor.txt");
  bool rotated = false;
  bool sent_again = false;
  EXPECT_EQ(Run({"--csv", csv, "--monitor", monitor},
                [&] {
                  if (!rotated && Lines(csv) == 3) {
                    std::filesystem::rename(csv, csv + ".1");
                    std::filesystem::rename(monitor, monitor + ".1");
                    std::raise(SIGHUP);
                    rotated = true;
                  }
                  // The monitor is opened last: once it is there, the files are new.
                  if (rotated && !sent_again && std::filesystem::exists(monitor)) {
                    peer->write(burst);
                    sent_again = true;
                  }
                  return sent_again && Lines(csv) == 3;
                }),
            kExitSuccess)
      << err.str();
  EXPECT_EQ(Lines(csv + ".1"), 3);
  EXPECT_EQ(Lines(csv), 3);  // a header of its own, and the two rows sent after the rotation
  EXPECT_EQ(Lines(monitor + ".1"), 2);
  EXPECT_EQ(Lines(monitor), 2);
}

// The program killed with SIGKILL at any moment (here after 1, 20 and 150 rows while frames
// keep coming) leaves every row it wrote complete: each one ends its line and holds all fields.
TEST_F(LoopbackRun, AKilledReceiverLeavesNoTornRow) {
  const std::string program = ProgramUnderTest();
  if (!std::filesystem::exists(program)) GTEST_SKIP() << "zavaz3 is not built beside the tests";
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  send_on_connect = false;
  QTimer sender;  // a frame every millisecond on the newest connection
  QObject::connect(&sender, &QTimer::timeout, [&] {
    if (peer != nullptr)
      peer->write(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()));
  });
  sender.start(1);
  for (const long rows : {1L, 20L, 150L}) {
    const std::string csv = dir.File("live-" + std::to_string(rows) + ".csv");
    QProcess live;
    live.start(
        QString::fromStdString(program),
        {"live", QString("127.0.0.1:%1").arg(server.serverPort()), "--csv",
         QString::fromStdString(csv), "--capture-dir", QString::fromStdString(dir.File("c"))});
    QElapsedTimer waited;
    waited.start();
    while (Lines(csv) < rows + 1 && waited.elapsed() < 20000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    live.kill();
    live.waitForFinished(10000);
    peer = nullptr;
    const std::string text = TempFolder::Read(csv);
    ASSERT_GE(Lines(csv), rows + 1);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << rows;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      const std::string_view line(text.data() + start, end - start);
      EXPECT_EQ(std::count(line.begin(), line.end(), ';'), 15) << line;
    }
  }
}

// Each frame holds MCU Temp -20 C, PA Temp 127 C and Angular Rate X OFF: three changes of level
// at the first record, none at the second.
constexpr std::string_view kLiveLimits =
    "[MCU Temp]\ncritical = -10 .. 50\n[PA Temp]\nwarning = - .. 60\n"
    "[Angular Rate X]\nwarning = OFF\n";

// The program gets the events one at a time, in order, in its environment; the alarm CSV has
// their rows as they happen.
TEST_F(LoopbackRun, AlarmsGoToTheirCsvAndToTheProgramOneAtATime) {
  const std::string limits = dir.Write("limits.ini", kLiveLimits);
  const std::string seen = dir.File("seen.txt");
  const std::string script = dir.Write(
      "alarm.sh",
      "#!/bin/sh\n"
      "sleep 0.1\n"  // the next events come meanwhile and wait
      "echo \"$#|$ZAVAZ3_RECORD|$ZAVAZ3_PARAMETER|$ZAVAZ3_VALUE|$ZAVAZ3_LEVEL|$ZAVAZ3_LIMIT|"
      "${ZAVAZ3_TIME:+time}\" >>\"$SEEN\"\n");
  std::filesystem::permissions(script, std::filesystem::perms(0755));
  ::setenv("SEEN", seen.c_str(), 1);
  const std::string alarms = dir.File("alarms.csv");
  long rows_while_running = 0;
  EXPECT_EQ(Run({"--limits", limits, "--alarms", alarms, "--on-alarm", script},
                [&] {
                  rows_while_running = Lines(alarms);
                  return std::filesystem::exists(seen) && Lines(seen) == 3;
                }),
            kExitSuccess)
      << err.str();
  ::unsetenv("SEEN");
  EXPECT_EQ(rows_while_running, 4);
  EXPECT_EQ(TempFolder::Read(seen),
            "0|1|MCU Temp|-20|critical|-10..50|time\n"
            "0|1|PA Temp|127|warning|-..60|time\n"
            "0|1|Angular Rate X|OFF|warning|OFF|time\n");
  const std::string csv = TempFolder::Read(alarms);
  EXPECT_EQ(csv.substr(0, 41), "time;record;parameter;value;level;limit\r\n");
  EXPECT_NE(csv.find(";1;PA Temp;127;warning;-..60\r\n"), std::string::npos) << csv;
}

// A port of loopback that nothing listens on.
int FreePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  return probe.serverPort();
}

std::vector<std::string> Fields(const std::string& row) {
  std::vector<std::string> fields;
  std::istringstream in(row);
  for (std::string field; std::getline(in, field, ';');) fields.push_back(field);
  return fields;
}

// The page's answers while the run receives: the newest record as the CSV has it, with its
// levels, and the history of the daily capture: its alarms, series and rows.
TEST_F(LoopbackRun, ThePageShowsWhatTheCsvAndTheAlarmsHold) {
  const std::string limits = dir.Write("limits.ini", kLiveLimits);
  const std::string csv = dir.File("live.csv");
  const int port = FreePort();
  testing::HttpAnswer latest, alarms, series, records;
  EXPECT_EQ(Run({"--csv", csv, "--limits", limits, "--http", "127.0.0.1:" + std::to_string(port)},
                [&] {
                  // Both frames, each after a timestamp frame of 10 bytes.
                  if (CapturedBytes() < 2 * (frame.size() + 10)) return false;
                  latest = testing::HttpGet(port, "/api/latest");
                  alarms = testing::HttpGet(port, "/api/alarms?from=0");
                  series = testing::HttpGet(port, "/api/series?parameter=mcu_temp&from=0");
                  records = testing::HttpGet(port, "/api/records.csv?from=0");
                  return true;
                }),
            kExitSuccess)
      << err.str();
  EXPECT_NE(err.str().find("zavaz3: the station's page is at http://127.0.0.1:" +
                           std::to_string(port) + "/\n"),
            std::string::npos)
      << err.str();

  ASSERT_EQ(latest.status, 200);
  const auto json = nlohmann::json::parse(latest.body);
  EXPECT_EQ(json["records"], 2);
  EXPECT_EQ(json["link"]["connected"], true);
  const std::string rows = TempFolder::Read(csv);
  const std::string last_row = rows.substr(rows.rfind('\n', rows.size() - 3) + 1);
  const std::vector<std::string> fields = Fields(last_row);
  ASSERT_EQ(fields.size(), 16u);  // the time, fourteen values, the line end
  const auto& shown = json["record"]["parameters"];
  for (int k = 0; k < kParameterCount; ++k) EXPECT_EQ(shown[k]["csv"], fields[k + 1]) << k;
  EXPECT_EQ(shown[ParameterIndex("MCU Temp")]["level"], "critical");
  EXPECT_EQ(shown[ParameterIndex("MCU Temp")]["limit"], "-10..50");
  EXPECT_EQ(shown[ParameterIndex("Angular Rate X")]["word"], "OFF");

  ASSERT_EQ(alarms.status, 200) << alarms.body;
  std::vector<std::string> changes;
  const auto alarm_list = nlohmann::json::parse(alarms.body);
  for (const auto& alarm : alarm_list["alarms"]) {
    changes.push_back(alarm["parameter"].get<std::string>() + " " +
                      alarm["level"].get<std::string>());
  }
  EXPECT_EQ(changes, (std::vector<std::string>{"MCU Temp critical", "PA Temp warning",
                                               "Angular Rate X warning"}));
  ASSERT_EQ(series.status, 200);
  const auto columns = nlohmann::json::parse(series.body)["columns"];
  ASSERT_EQ(columns.size(), 1u);
  EXPECT_EQ(columns[0][1], -20);
  EXPECT_EQ(columns[0][3], 2);
  ASSERT_EQ(records.status, 200);
  EXPECT_NE(records.head.find("Content-Type: text/csv; charset=ISO-8859-1"), std::string::npos);
  EXPECT_EQ(std::count(records.body.begin(), records.body.end(), '\n'), 3);
  EXPECT_EQ(records.body.substr(records.body.size() - last_row.size() + last_row.find(';')),
            last_row.substr(last_row.find(';')));
}

TEST_F(LoopbackRun, APageAddressInUseStopsTheCommand) {
  QTcpServer taken;
  ASSERT_TRUE(taken.listen(QHostAddress::LocalHost));
  const std::string address = "127.0.0.1:" + std::to_string(taken.serverPort());
  EXPECT_EQ(Run({"--http", address}), kExitFileFailed);
  EXPECT_NE(err.str().find("zavaz3: --http: cannot listen on " + address + ": "), std::string::npos)
      << err.str();
}

// The program holds none of the outputs open: a CSV it kept open would outlive a rotation, and
// one it could write to would not be ours alone.
TEST_F(LoopbackRun, TheProgramInheritsNoOutput) {
  const std::string limits = dir.Write("limits.ini", kLiveLimits);
  const std::string held = dir.File("held.txt");
  const std::string script =
      dir.Write("alarm.sh",
                "#!/bin/sh\n"
                "{ for fd in /proc/$$/fd/*; do readlink \"$fd\"; done; echo end; } >>\"$HELD\"\n");
  std::filesystem::permissions(script, std::filesystem::perms(0755));
  ::setenv("HELD", held.c_str(), 1);
  const std::string outputs[] = {dir.File("live.csv"), dir.File("monitor.txt"),
                                 dir.File("alarms.csv")};
  EXPECT_EQ(Run({"--limits", limits, "--csv", outputs[0], "--monitor", outputs[1], "--alarms",
                 outputs[2], "--on-alarm", script},
                [&] {  // a run for each of the three events
                  const std::string text = TempFolder::Read(held);
                  std::size_t runs = 0;
                  for (std::size_t at = 0; (at = text.find("end\n", at)) != std::string::npos;
                       ++at) {
                    ++runs;
                  }
                  return runs == 3;
                }),
            kExitSuccess)
      << err.str();
  ::unsetenv("HELD");
  const std::string files = TempFolder::Read(held);
  EXPECT_NE(files.find("/dev/null\n"), std::string::npos) << files;  // its standard input
  for (const std::string& output : outputs) {
    EXPECT_EQ(files.find(std::filesystem::canonical(output).string()), std::string::npos) << files;
  }
}

TEST_F(LoopbackRun, AMissingOrFailingProgramIsToldOnceAndReceivingGoesOn) {
  const std::string limits = dir.Write("limits.ini", kLiveLimits);
  const std::string missing = dir.File("no-such-program");
  EXPECT_EQ(Run({"--limits", limits, "--on-alarm", missing, "--alarms", "-"}), kExitFileFailed);
  EXPECT_EQ(err.str(), "zavaz3: cannot run " + missing + ": execve: No such file or directory\n");
  const std::string rows = out.str();
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 4) << rows;
  ExpectBothFramesCaptured();

  err.str("");
  std::filesystem::remove_all(dir.Path() / "");
  std::filesystem::create_directories(dir.Path());
  const std::string failing = dir.Write("failing.sh", "#!/bin/sh\nexit 3\n");
  std::filesystem::permissions(failing, std::filesystem::perms(0755));
  dir.Write("limits.ini", kLiveLimits);
  int polls = 0;  // the three runs of the program take some time after the frames came
  EXPECT_EQ(Run({"--limits", limits, "--on-alarm", failing},
                [&] { return CapturedBytes() >= 2 * frame.size() && ++polls > 25; }),
            kExitFileFailed);
  EXPECT_EQ(err.str(), "zavaz3: " + failing + " failed with exit status 3\n");
}

// Under systemd (Type=notify), on a socket at a path and on one in the abstract namespace:
// READY=1 once, WATCHDOG=1 every half watchdog interval, the status when it changes (not per
// frame), STOPPING=1 at the end.
TEST_F(LoopbackRun, TellsTheServiceManagerHowItIs) {
  const std::string addresses[] = {dir.File("notify"),
                                   "@zavaz3-live-test-" + std::to_string(::getpid())};
  for (const std::string& address : addresses) {
    NotifyListener manager(address);
    ASSERT_TRUE(manager.Bound()) << address;
    ::setenv("NOTIFY_SOCKET", address.c_str(), 1);
    ::setenv("WATCHDOG_USEC", "200000", 1);
    const auto started = NotifyListener::Clock::now();
    quint16 port = 0;
    const int status = Run({}, [&] {
      port = server.serverPort();
      const auto& got = manager.Received();
      return !got.empty() && got.back().text.find("; 2 frames; last ") != std::string::npos;
    });
    const auto ran = NotifyListener::Clock::now() - started;
    ::unsetenv("NOTIFY_SOCKET");
    ::unsetenv("WATCHDOG_USEC");
    EXPECT_EQ(status, kExitSuccess) << err.str();

    std::vector<std::string> statuses;
    int watchdogs = 0;
    for (const auto& message : manager.Received()) {
      if (message.text.starts_with("STATUS=")) statuses.push_back(message.text.substr(7));
      if (message.text == "WATCHDOG=1") ++watchdogs;
    }
    const auto& got = manager.Received();
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got.front().text, "READY=1");
    EXPECT_EQ(got.back().text, "STOPPING=1");
    EXPECT_EQ(
        std::count_if(got.begin(), got.end(), [](const auto& m) { return m.text == "READY=1"; }),
        1);
    // Every 100 ms while it ran, never more often.
    EXPECT_GE(watchdogs, 3);
    EXPECT_LE(watchdogs, ran / 90ms + 1);
    const std::string link = "127.0.0.1:" + std::to_string(port);
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses.front(), "not connected to " + link + "; 0 frames");
    EXPECT_TRUE(statuses.back().starts_with("connected to " + link + "; 2 frames; last "))
        << statuses.back();
    EXPECT_TRUE(statuses.back().ends_with(" UTC")) << statuses.back();
    EXPECT_EQ(std::adjacent_find(statuses.begin(), statuses.end()), statuses.end());
    EXPECT_LE(statuses.size(), 2 + static_cast<std::size_t>(ran / 1s));
  }
}

TEST_F(LoopbackRun, WithoutANotifySocketNothingIsSent) {
  NotifyListener manager(dir.File("notify"));
  ::setenv("WATCHDOG_USEC", "200000", 1);
  EXPECT_EQ(Run({}), kExitSuccess);
  ::unsetenv("WATCHDOG_USEC");
  EXPECT_TRUE(manager.Received().empty());
}

TEST(RunLiveCommand, OutputsOnOneFileOrBothOnStandardOutputAreAUsageError) {
  TempFolder dir;
  const std::vector<std::string> cases[] = {
      {"a:1", "--csv", "-", "--monitor", "-"},
      {"a:1", "--csv", dir.File("x"), "--monitor", dir.Path().string() + "/./x"},
  };
  for (const auto& args : cases) {
    std::ostringstream out;
    std::ostringstream err;
    CommandIo io{out, err, '.'};
    EXPECT_EQ(RunLiveCommand(args, io), kExitUsage);
    EXPECT_NE(err.str().find("--csv"), std::string::npos) << err.str();
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

}  // namespace
}  // namespace zavaz3
