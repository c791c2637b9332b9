// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command/LiveCommand.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <sstream>

#include "support/Hex.h"
#include "support/TempFolder.h"

namespace zavaz3 {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::TempFolder;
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

TEST(ReconnectPause, GrowsFromOneSecondToThirty) {
  const std::pair<int, std::chrono::milliseconds> cases[] = {
      {0, 1s}, {1, 2s}, {2, 4s}, {3, 8s}, {4, 16s}, {5, 30s}, {6, 30s}, {1000, 30s},
  };
  for (const auto& [failures, pause] : cases) EXPECT_EQ(ReconnectPause(failures), pause);
}

// A whole receiving run in this process: a loopback KISS server sends two live frames in one
// write and a frame of another length, then SIGINT ends the command, which writes its CSV.
class LoopbackRun : public ::testing::Test {
 protected:
  LoopbackRun() : app(argc, argv) {
    // FEND, command byte 0, 35 telemetry bytes of the spacecraft and 66 more bytes, FEND.
    frame = Bytes(
        "C0 00 80 0000 000007 564930 56455A 5A4156 415A33 0100 0007 B0 EC 7F 2D A5 "
        "3C 07D1 FFFF 8000 01");
    frame.resize(frame.size() + 66, 0x11);
    frame.push_back(0xC0);
  }

  // Runs the command with the options after HOST:PORT and --capture-dir; returns its status.
  int Run(const std::vector<std::string>& options) {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost)) return -1;
    const Frame other = Bytes("C0 00 01 02 03 C0");
    QByteArray burst;
    for (const Frame* b : std::initializer_list<const Frame*>{&frame, &frame, &other}) {
      burst.append(reinterpret_cast<const char*>(b->data()), qsizetype(b->size()));
    }
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
      QTcpSocket* peer = server.nextPendingConnection();
      peer->write(burst);
    });
    // The stop signal comes once both frames are in the daily file, or after 5 s at the latest.
    QTimer watch;
    int polls = 0;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      std::uintmax_t captured = 0;
      for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        if (entry.path().extension() == ".kss") captured += entry.file_size();
      }
      if (captured >= 2 * frame.size() || ++polls > 250) {
        watch.stop();
        std::raise(SIGINT);
      }
    });
    watch.start(20);

    CommandIo io{out, err, ','};
    std::vector<std::string> args = {"127.0.0.1:" + std::to_string(server.serverPort()),
                                     "--capture-dir", dir.Path().string()};
    args.insert(args.end(), options.begin(), options.end());
    return RunLiveCommand(args, io);
  }

  // Checks that the daily capture file holds both frames.
  void ExpectBothFramesCaptured() const {
    int daily_files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      if (entry.path().extension() != ".kss") continue;
      ++daily_files;
      EXPECT_NE(entry.path().filename().string().find("_VI0VEZ (ZAVAZ3).kss"), std::string::npos)
          << entry.path();
      const std::string expected(reinterpret_cast<const char*>(frame.data()), frame.size());
      EXPECT_EQ(TempFolder::Read(entry.path().string()), expected + expected);
    }
    EXPECT_EQ(daily_files, 1);
  }

  int argc = 1;
  char name[18] = "live_command_test";
  char* argv[2] = {name, nullptr};
  QCoreApplication app;
  TempFolder dir;
  Frame frame;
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
