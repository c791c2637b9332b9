// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/Exports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/RecordingHooks.h"
#include "support/TempFolder.h"

namespace zavaz3 {
namespace {

using testing::RecordingHooks;
using testing::TempFolder;

const std::string kHeader =
    "time;OBC ID;Mission Counter;Total Resets;Swap Resets;Battery Volt;MCU Temp;PA Temp;"
    "Processor Curr;MCU Volt 3V3;MCU Volt 1V2;Angular Rate X;Angular Rate Y;Angular Rate Z;"
    "Ant Burnwire;\r\n";

// The panel as the window would show it after decoding a frame.
class FakePanel : public PanelTexts {
 public:
  std::array<std::string, kParameterCount> values;
  std::string source = "VI0VEZ ZAVAZ3";
  std::string SelectorCaption(int k) override { return std::string(kParameters[k].name); }
  std::string ValueBoxText(int k) override { return values[k]; }
  std::string UnitLabelText(int k) override { return std::string(kParameters[k].unit); }
  std::string SourceLabelText() override { return source; }
};

void AddRecord(RecordStore& records, const std::string& timestamp, double first, double volts) {
  TelemetryRecord& r = records.Append();
  r.timestamp = timestamp;
  r.values = {};
  r.values[0] = first;
  r.values[4] = volts;
}

TEST(ExportPath, Names) {
  struct Row {
    std::string current;
    std::string extension;
    std::string path;
  };
  const Row rows[] = {
      {"/caps/2022-08-20.kss", ".csv", "/caps/2022-08-20.csv"},
      {"/sat.data/x.kss", ".csv", "/sat.data/x.csv"},  // never at a dot of a folder
      {"/caps/pass.2022.kss", ".tlm", "/caps/pass.tlm"},
      {"/caps/capture", ".csv", "/caps/capture.csv"},
      {"/caps/x.csv", ".csv", "/caps/x_tlm.csv"},  // never the loaded file itself
      {"/caps/x.csv", ".tlm", "/caps/x.tlm"},
      {"caps/x.tlm", ".tlm", "caps/x_tlm.tlm"},
      {"zavaz3.tlm", ".csv", "zavaz3.csv"},
  };
  for (const Row& row : rows) {
    SessionState state;
    state.current_file_path = row.current;
    EXPECT_EQ(ExportPath(state, row.extension), row.path) << row.current;
  }
}

TEST(ExportPath, NeverAnyFileOfTheLoad) {
  SessionState state;
  state.input_paths = {"/caps/p.csv", "/caps/p.old.csv", "/caps/p_tlm.csv"};
  state.current_file_path = "/caps/p.old.csv";
  EXPECT_EQ(ExportPath(state, ".csv"), "/caps/p_tlm_tlm.csv");
  EXPECT_EQ(ExportPath(state, ".tlm"), "/caps/p.tlm");
  state.input_paths = {"/caps/./p.tlm"};  // another spelling of the same file
  EXPECT_EQ(ExportPath(state, ".tlm"), "/caps/p_tlm.tlm");
}

TEST(CsvWrite, HeaderAndRecordsWithTheSeparatorGiven) {
  RecordStore records;
  AddRecord(records, "2022-08-22 12:00:00", 128, 176 * 0.02);
  AddRecord(records, "", 0, 5.1);
  const std::string zeros = "0;0;0;0;0;0;0;0;0;";
  std::ostringstream comma;
  CsvWrite(comma, records, 2, ',');
  EXPECT_EQ(comma.str(), kHeader + "2022-08-22 12:00:00;128;0;0;0;3,52;" + zeros + "\r\n" +
                             ";0;0;0;0;5,1;" + zeros + "\r\n");
  std::ostringstream point;
  CsvWrite(point, records, 1, '.');
  EXPECT_EQ(point.str(), kHeader + "2022-08-22 12:00:00;128;0;0;0;3.52;" + zeros + "\r\n");
  std::ostringstream none;
  CsvWrite(none, records, 0, '.');
  EXPECT_EQ(none.str(), kHeader);
}

TEST(TlmWrite, NineteenLinesOfThePanel) {
  FakePanel panel;
  panel.values[0] = "REDUNDANT";
  panel.values[4] = "3.52";
  panel.values[10] = "OFF";
  std::ostringstream out;
  TlmWrite(out, panel);
  const std::string expected = "ZAVAZ-3 Telemetry Decoder\r\n" + std::string(53, '=') +
                               "\r\n\r\nVI0VEZ ZAVAZ3\r\n\r\n"
                               "OBC ID: REDUNDANT \r\n"
                               "Mission Counter:  \r\n"
                               "Total Resets:  \r\n"
                               "Swap Resets:  \r\n"
                               "Battery Volt: 3.52 V\r\n"
                               "MCU Temp:  C\r\n"
                               "PA Temp:  C\r\n"
                               "Processor Curr:  mA\r\n"
                               "MCU Volt 3V3:  V\r\n"
                               "MCU Volt 1V2:  V\r\n"
                               "Angular Rate X: OFF \xB0/s\r\n"
                               "Angular Rate Y:  \xB0/s\r\n"
                               "Angular Rate Z:  \xB0/s\r\n"
                               "Ant Burnwire:  \r\n";
  EXPECT_EQ(out.str(), expected);
}

class ExportCommands : public ::testing::Test {
 protected:
  ExportCommands() : previous_folder(std::filesystem::current_path()) {
    std::filesystem::current_path(dir.Path());
  }
  ~ExportCommands() override { std::filesystem::current_path(previous_folder); }

  std::filesystem::path previous_folder;
  TempFolder dir;
  SessionState state;
  RecordingHooks hooks;
  FakePanel panel;
};

TEST_F(ExportCommands, CsvNeedsAnInputFile) {
  AddRecord(state.records, "t", 1, 1);
  WriteCsvFileCommand(state, hooks, '.');
  EXPECT_EQ(hooks.calls, std::vector<std::string>{"StatusSet no input file"});
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST_F(ExportCommands, CsvOfTheRecordsHeldReplacingAnOlderFile) {
  state.current_file_path = dir.File("pass.kss");
  dir.Write("pass.csv", std::string(5000, 'x'));
  AddRecord(state.records, "t1", 1, 1);
  AddRecord(state.records, "t2", 2, 2);
  WriteCsvFileCommand(state, hooks, '.');
  EXPECT_EQ(hooks.calls,
            std::vector<std::string>{"StatusSet " + dir.File("pass.csv") + " has been written"});
  std::ostringstream expected;
  CsvWrite(expected, state.records, 2, '.');
  EXPECT_EQ(TempFolder::Read(dir.File("pass.csv")), expected.str());
}

TEST_F(ExportCommands, CsvOfAnExportNeverOverwritesIt) {
  state.current_file_path = dir.Write("pass.csv", "the export");
  WriteCsvFileCommand(state, hooks, '.');
  EXPECT_EQ(TempFolder::Read(dir.File("pass.csv")), "the export");
  EXPECT_EQ(TempFolder::Read(dir.File("pass_tlm.csv")), kHeader);
  EXPECT_EQ(hooks.status, dir.File("pass_tlm.csv") + " has been written");
}

TEST_F(ExportCommands, AFileThatCannotBeWrittenIsReportedAndChangesNothing) {
  state.current_file_path = dir.File("no folder/pass.kss");
  AddRecord(state.records, "t1", 1, 1);
  WriteCsvFileCommand(state, hooks, '.');
  WriteTlmFileCommand(state, hooks, panel);
  EXPECT_EQ(hooks.calls,
            (std::vector<std::string>{"StatusSet " + dir.File("no folder/pass.csv") +
                                          " could not be written: No such file or directory",
                                      "StatusSet " + dir.File("no folder/pass.tlm") +
                                          " could not be written: No such file or directory"}));
  EXPECT_EQ(state.records.Count(), 1);
  EXPECT_EQ(state.current_file_path, dir.File("no folder/pass.kss"));
}

TEST_F(ExportCommands, TlmBeforeAnythingWasLoadedNamesTheSession) {
  WriteTlmFileCommand(state, hooks, panel);
  EXPECT_EQ(state.current_file_path, "zavaz3.tlm");
  EXPECT_EQ(hooks.status, "zavaz3.tlm has been written");
  std::ostringstream expected;
  TlmWrite(expected, panel);
  EXPECT_EQ(TempFolder::Read(dir.File("zavaz3.tlm")), expected.str());

  WriteTlmFileCommand(state, hooks, panel);
  EXPECT_EQ(hooks.status, "zavaz3.tlm has been written");
  WriteCsvFileCommand(state, hooks, '.');
  EXPECT_EQ(hooks.status, "zavaz3.csv has been written");
  EXPECT_EQ(TempFolder::Read(dir.File("zavaz3.csv")), kHeader);
  EXPECT_FALSE(std::filesystem::exists(dir.File("zavaz3_tlm.tlm")));
}

TEST_F(ExportCommands, AFailedFirstReportLeavesTheSessionUnnamed) {
  const std::filesystem::path gone = dir.Path() / "gone";
  std::filesystem::create_directory(gone);
  std::filesystem::current_path(gone);
  std::filesystem::remove(gone);
  WriteTlmFileCommand(state, hooks, panel);
  EXPECT_EQ(hooks.status, "zavaz3.tlm could not be written: No such file or directory");
  EXPECT_EQ(state.current_file_path, "");
}

}  // namespace
}  // namespace zavaz3
