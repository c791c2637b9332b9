// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/command/Command.h"
#include "app/command/DecodeOptions.h"
#include "support/ScriptedHttpServer.h"
#include "support/TempFolder.h"

namespace zavaz3 {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedHttpServer;
using testing::TempFolder;

// Three parent_path steps climb from this file's folder, tests/app, to the folder that holds
// tests, samples and dist, so the sample and limits paths do not depend on the working directory.
const fs::path kSource = fs::path(__FILE__).parent_path().parent_path().parent_path();
const std::string kCapture = (kSource / "samples" / "zavaz3-2024-03-10.kss").string();
const std::string kExport = (kSource / "samples" / "satnogs-2024-03-10.csv").string();
const std::string kLimits = (kSource / "dist" / "limits.ini").string();

// The exit status and the error text of one command run; standard output is kept only for the
// length of the run and then dropped.
struct Outcome {
  int status;
  std::string err;
};

// Runs the command in this process rather than as a child, with both streams in memory, so each
// test reads the status and the error text without spawning the program.
Outcome Zavaz3(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  CommandIo io{out, err, '.'};
  const int status = RunCommand(args, io);
  return {status, err.str()};
}

// Splits on '\n' only: a '\r' stays on its line, a last line without '\n' still counts, and an
// empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Reads the whole file as bytes; a missing file leaves the stream failed and so gives an empty
// string.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(InfluxOptions, TheWriteApiIsAnAbsoluteHttpUrl) {
  const struct {
    std::vector<std::string> args;
    std::string error;  // empty: parsed
    std::string url = {};
    std::string token_file = {};
  } cases[] = {
      {{"--influx", "http://h:8086/write?db=zavaz3", "a.kss"}, "", "http://h:8086/write?db=zavaz3"},
      {{"a.kss", "--influx=https://h/write?db=z", "--influx-token-file", "token"},
       "",
       "https://h/write?db=z",
       "token"},
      {{"--influx", "h:8086/write?db=zavaz3", "a.kss"},
       "--influx takes an http or https URL of the write API, such as "
       "http://localhost:8086/write?db=zavaz3: h:8086/write?db=zavaz3"},
      {{"--influx", "http://me:pw@/write", "a.kss"},
       "--influx takes a URL with a host and no spaces: http:///write"},
      {{"a.kss", "--influx"}, "--influx needs a URL"},
      {{"--influx-token-file", "token", "a.kss"}, "--influx-token-file goes with --influx"},
      {{"--influx", "http://h/write?db=zavaz3"}, "no input file given"},
  };
  for (const auto& c : cases) {
    // The first and last arguments tell the failing case apart in the trace.
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    const DecodeOptionsParse parse = DecodeOptionsParsed(c.args, true);
    EXPECT_EQ(parse.error, c.error);
    // On an error the parsed options are not checked.
    if (!c.error.empty()) continue;
    EXPECT_EQ(parse.options.influx_url, c.url);
    EXPECT_EQ(parse.options.influx_token_file, c.token_file);
    EXPECT_EQ(parse.options.files, std::vector<std::string>{"a.kss"});
  }
}

class InfluxCommandTest : public ::testing::Test {
 protected:
  // argc and argv are static because QCoreApplication keeps referring to them while it lives; the
  // instance check keeps it to one application for the whole process.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "influx_command_test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
  }
  // INFLUX_TOKEN is cleared before and after each test, so a token from the shell or from an
  // earlier test never adds an Authorization header.
  void SetUp() override { ::unsetenv("INFLUX_TOKEN"); }
  void TearDown() override { ::unsetenv("INFLUX_TOKEN"); }

  // Reads the origin of the current server, so it must be called after Serve, which replaces that
  // server.
  std::string Url() const { return server_->Origin() + "/write?db=zavaz3"; }
  // Each case calls this first, so Requests() holds only that case's posts.
  void Serve(std::vector<std::string> answers) {
    server_ = std::make_unique<ScriptedHttpServer>(std::move(answers));
  }

  TempFolder folder_;
  std::unique_ptr<ScriptedHttpServer> server_ = std::make_unique<ScriptedHttpServer>();
};

// Every record is a point of the source and station it came from (the station that heard it,
// else its call sign), and every alarm level change
// of the --alarms CSV a point beside it; the outputs are written as without --influx.
TEST_F(InfluxCommandTest, EveryRecordAndAlarmChangeIsWritten) {
  const struct {
    std::string command;
    std::string input;
    std::string series;
  } cases[] = {
      {"kiss", kCapture, "zavaz3,source=file,station=VI0VEZ "},
      {"satnogs", kExport, "zavaz3,source=satnogs,station=Station_"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Serve({});
    const std::string csv = folder_.File(c.command + ".csv");
    const std::string alarms = folder_.File(c.command + "-alarms.csv");
    const Outcome run = Zavaz3({c.command, "-v", "--limits", kLimits, "--csv", csv, "--alarms",
                                alarms, "--influx", Url(), c.input});
    EXPECT_EQ(run.status, kExitSuccess) << run.err;
    std::vector<std::string> lines;
    for (const auto& request : server_->Requests()) {
      for (std::string& line : Lines(request.body)) lines.push_back(std::move(line));
    }
    const auto records = std::ranges::count_if(
        lines, [&c](const std::string& line) { return line.starts_with(c.series); });
    const auto alarm_lines = std::ranges::count_if(
        lines, [](const std::string& line) { return line.starts_with("zavaz3_alarm,"); });
    // The CSV has a header line, so it has one line more than there are record points; the same
    // holds for the alarm CSV.
    EXPECT_EQ(records + 1, std::ranges::ssize(Lines(FileText(csv))));
    EXPECT_GT(alarm_lines, 0);
    EXPECT_EQ(alarm_lines + 1, std::ranges::ssize(Lines(FileText(alarms))));
    // Every posted line is either a record point or an alarm point, with nothing else in the
    // bodies.
    EXPECT_EQ(records + alarm_lines, std::ranges::ssize(lines));
    // The summary counts every posted line, record and alarm points together.
    EXPECT_NE(run.err.find("zavaz3: " + std::to_string(lines.size()) + " points written to " +
                           Url() + "\n"),
              std::string::npos)
        << run.err;
  }
}

// Refused points are told and the status is 1; a setup fault stops the writes at once. The
// outputs are written either way.
TEST_F(InfluxCommandTest, WhatTheServerDidNotTakeGivesStatusOne) {
  const struct {
    std::string answer;
    std::string told;
  } cases[] = {
      {ScriptedHttpServer::Answer("400 Bad Request",
                                  "{\"error\":\"partial write: field type conflict: dropped=3\"}"),
       "zavaz3: InfluxDB refused points of records 1 to 148: 400 Bad Request: partial write: field "
       "type conflict: dropped=3\n"},
      {ScriptedHttpServer::Answer("404 Not Found",
                                  "{\"error\":\"database not found: \\\"zavaz3\\\"\"}"),
       "refused the write: 404 Not Found: database not found: \"zavaz3\"; 0 points were "
       "written\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    Serve({c.answer});
    const std::string csv = folder_.File("rows.csv");
    // Removing the CSV makes the exists check below prove that this case wrote it, not the one
    // before.
    fs::remove(csv);
    const Outcome run = Zavaz3({"satnogs", "--csv", csv, "--influx", Url(), kExport});
    EXPECT_EQ(run.status, kExitFileFailed);
    EXPECT_NE(run.err.find(c.told), std::string::npos) << run.err;
    // Both answers end the writes after one request: records 1 to 148 go in that single post, and
    // the 404 stops any further ones.
    EXPECT_EQ(server_->Requests().size(), 1U);
    EXPECT_TRUE(fs::exists(csv));
  }
}

// The token comes from the file of --influx-token-file, else from INFLUX_TOKEN; without either
// no Authorization header is sent. A token file that fails is a usage error, and nothing is
// posted.
TEST_F(InfluxCommandTest, TheTokenComesFromItsFileOrTheEnvironment) {
  const std::string token_file = folder_.Write("token", "from-file\n");
  ::chmod(token_file.c_str(), 0600);
  const std::string open_file = folder_.Write("open-token", "from-open-file\n");
  ::chmod(open_file.c_str(), 0644);
  const struct {
    const char* name;
    std::string file;
    const char* environment;  // nullptr: unset
    int status;
    std::string header;
  } cases[] = {
      {"none", "", nullptr, kExitSuccess, ""},
      {"environment", "", "from-environment", kExitSuccess, "Token from-environment"},
      {"file before environment", token_file, "from-environment", kExitSuccess, "Token from-file"},
      {"a file others may read", open_file, nullptr, kExitUsage, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Serve({});
    if (c.environment != nullptr) {
      ::setenv("INFLUX_TOKEN", c.environment, 1);
    } else {
      ::unsetenv("INFLUX_TOKEN");
    }
    std::vector<std::string> args{"kiss", "--influx", Url(), kCapture};
    if (!c.file.empty()) args.insert(args.end(), {"--influx-token-file", c.file});
    const Outcome run = Zavaz3(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    // Every token value starts with "from-", so this checks that no token is ever echoed in the
    // error text.
    EXPECT_EQ(run.err.find("from-"), std::string::npos) << run.err;
    if (c.status == kExitUsage) {
      EXPECT_TRUE(server_->Requests().empty());
      EXPECT_NE(run.err.find("may be read by others"), std::string::npos) << run.err;
      continue;
    }
    // An assert, so that the header loop below cannot pass by looping over no requests at all.
    ASSERT_FALSE(server_->Requests().empty());
    for (const auto& request : server_->Requests()) {
      EXPECT_EQ(request.Header("Authorization"), c.header);
    }
  }
}

}  // namespace
}  // namespace zavaz3
