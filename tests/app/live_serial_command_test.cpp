// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include "app/command/LiveCommand.h"
#include "support/DailyEntries.h"
#include "support/Hex.h"
#include "support/PseudoTerminal.h"
#include "support/TempFolder.h"

namespace zavaz3 {
namespace {

using testing::Bytes;
using testing::PseudoTerminal;
using testing::TempFolder;
using testing::WithoutTimestampFrames;

// The lines of the text that contain the part, in order.
std::vector<std::string> LinesWith(const std::string& text, std::string_view part) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(part) != std::string::npos) found.push_back(line);
  }
  return found;
}

// A whole `zavaz3 live` run in this process on a TNC at a link, as Dire Wolf's /tmp/kisstnc: the
// device is missing at first; then it sends a frame split over two writes and one of another
// length, is unplugged, comes back as another pseudo terminal and sends one more frame; SIGINT
// ends the command. Each step waits for what the command tells on standard error.
class SerialRun : public ::testing::Test {
 protected:
  SerialRun() : app(argc, argv) {
    // Command byte 0, 35 telemetry bytes of the spacecraft (mission counter 7) and 66 more.
    first = Bytes(
        "00 80 0000 000007 564930 56455A 5A4156 415A33 0100 0007 B0 EC 7F 2D A5 "
        "3C 07D1 FFFF 8000 01");
    first.resize(first.size() + 66, 0x11);
    second = first;
    second[6] = 8;  // mission counter 8
  }

  static std::string Framed(const std::vector<std::uint8_t>& frame) {
    std::string framed(1, '\xC0');
    framed.append(testing::Text(frame)).push_back('\xC0');
    return framed;
  }

  // The monitor text of the frame: its payload as hex digits after the command byte.
  static std::string MonitorHex(const std::vector<std::uint8_t>& frame) {
    std::string hex;
    for (std::size_t i = 1; i < frame.size(); ++i) hex += testing::HexOf(frame[i]);
    return hex;
  }

  // Plugs a new TNC in at the link.
  void PlugIn() {
    tnc = std::make_unique<PseudoTerminal>();
    std::filesystem::create_symlink(tnc->Path(), link);
  }

  void Unplug() {
    tnc->Unplug();
    std::filesystem::remove(link);
  }

  int Count(const std::string& text, std::string_view part) const {
    return static_cast<int>(LinesWith(text, part).size());
  }

  // Runs the command on the link with the steps; each runs once its condition holds, in turn and
  // at most one every 20 ms, so that two writes are two arrivals. SIGINT comes after the last
  // step, or after 15 s at the latest.
  int Run(const std::vector<std::pair<std::function<bool()>, std::function<void()>>>& steps) {
    QTimer watch;
    std::size_t step = 0;
    int polls = 0;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (step < steps.size() && steps[step].first()) steps[step++].second();
      if (step == steps.size() || ++polls > 750) {
        watch.stop();
        std::raise(SIGINT);
      }
    });
    watch.start(20);
    CommandIo io{out, err, ','};
    const std::vector<std::string> args = {link,
                                           "--baud",
                                           "19200",
                                           "--capture-dir",
                                           dir.File("capture"),
                                           "--csv",
                                           dir.File("live.csv"),
                                           "--monitor",
                                           "-",
                                           "-v"};
    return RunLiveCommand(args, io);
  }

  int argc = 1;
  char name[25] = "live_serial_command_test";
  char* argv[2] = {name, nullptr};
  QCoreApplication app;
  TempFolder dir;
  const std::string link = dir.File("kisstnc");
  std::unique_ptr<PseudoTerminal> tnc;
  std::vector<std::uint8_t> first;
  std::vector<std::uint8_t> second;
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(SerialRun, FramesAcrossAMissingDeviceAnUnplugAndTheDeviceBack) {
  const std::string a = Framed(first);
  const std::string connected = "zavaz3: connected to " + link;
  const auto told = [&](std::string_view part, int times) {
    return [this, part = std::string(part), times] { return Count(err.str(), part) >= times; };
  };
  const auto monitor_lines = [&](int n) {
    return [this, n] { return Count(out.str(), " | ") >= n; };
  };
  const auto at_once = [] { return true; };
  const int status = Run({
      {told("No such file or directory; next attempt in 1 s", 1), [&] { PlugIn(); }},
      {told(connected, 1), [&] { tnc->Write(a.substr(0, 40)); }},
      {at_once, [&] { tnc->Write(a.substr(40) + Framed(Bytes("00 01 02 03"))); }},
      {monitor_lines(1), [&] { Unplug(); }},
      {told("the device was unplugged; next attempt in 1 s", 1), [&] { PlugIn(); }},
      {told(connected, 2), [&] { tnc->Write(Framed(second)); }},
      {monitor_lines(2), at_once},
  });
  ASSERT_EQ(status, kExitSuccess) << err.str();

  const std::vector<std::string> attempts = LinesWith(err.str(), link);
  const std::vector<std::string> expected_attempts = {
      "zavaz3: " + link + ": No such file or directory; next attempt in 1 s",
      connected,
      "zavaz3: " + link + ": the device was unplugged; next attempt in 1 s",
      connected,
  };
  EXPECT_EQ(attempts, expected_attempts) << err.str();

  const std::vector<std::string> monitor = LinesWith(out.str(), " | ");
  ASSERT_EQ(monitor.size(), 2u) << out.str();
  EXPECT_EQ(monitor[0].substr(26), MonitorHex(first) + "\r");
  EXPECT_EQ(monitor[1].substr(26), MonitorHex(second) + "\r");
  const std::string csv = TempFolder::Read(dir.File("live.csv"));
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3) << csv;  // header and two records

  int daily_files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.File("capture"))) {
    ++daily_files;
    int stamps = 0;
    EXPECT_EQ(WithoutTimestampFrames(TempFolder::Read(entry.path().string()), &stamps),
              a + Framed(second))
        << entry.path();
    EXPECT_EQ(stamps, 2);
  }
  EXPECT_EQ(daily_files, 1);
}

}  // namespace
}  // namespace zavaz3
