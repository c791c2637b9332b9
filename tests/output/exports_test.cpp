// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/Exports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>

#include "support/RecordingHooks.h"
#include "support/TempFolder.h"

namespace zavaz3 {
namespace {

using testing::RecordingHooks;
using testing::TempFolder;

// Every CSV export starts with this header. It has time and then one column per parameter in index
// order, each name followed by ';', so the line ends with ; before the CRLF.
const std::string kHeader =
    "time;OBC ID;Mission Counter;Total Resets;Swap Resets;Battery Volt;MCU Temp;PA Temp;"
    "Processor Curr;MCU Volt 3V3;MCU Volt 1V2;Angular Rate X;Angular Rate Y;Angular Rate Z;"
    "Ant Burnwire;\r\n";

// A record as the panel shows it after a frame: status words, a negative value, a fraction, and
// a source name with a byte above 127.
TelemetryRecord ShownRecord() {
  TelemetryRecord r;
  // The fourteen values are in parameter order. 128 (OBC ID), 2001 (Angular Rate X) and 1 (Ant
  // Burnwire) print as status words in the tlm report.
  r.values = {128, 1843200, 3, 1, 3.52, -4, 0, 12, 3.3, 1.2, 2001, -5, 0, 1};
  r.timestamp = "2022-08-22 12:00:00";
  r.source_call = "VI0VEZ";
  r.source_name = "ZAVAZ\xC4";
  return r;
}

// Sets only the timestamp, OBC ID (index 0) and Battery Volt (index 4); the CSV test shows the
// remaining values written as 0.
void AddRecord(RecordStore& records, const std::string& timestamp, double first, double volts) {
  TelemetryRecord r;
  r.timestamp = timestamp;
  r.values[0] = first;
  r.values[4] = volts;
  records.Append(r);
}

// ExportPath cuts the file name of records_file_path at its first dot and adds the extension, so
// pass.2022.kss gives pass.tlm, and a name with no dot gets the extension appended. If the result
// would be the loaded file, _tlm goes before the extension.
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
  };
  for (const Row& row : rows) {
    SessionState state;
    state.records_file_path = row.current;
    EXPECT_EQ(ExportPath(state, row.extension), row.path) << row.current;
  }
}

// Worked case: the stem of p.old.csv is p. p.csv is an input, so _tlm is added; p_tlm.csv is an
// input too, so it is added again, giving p_tlm_tlm.csv. For .tlm, p.tlm is no input and is used
// as it is.
TEST(ExportPath, NeverAnyFileOfTheLoad) {
  SessionState state;
  state.input_paths = {"/caps/p.csv", "/caps/p.old.csv", "/caps/p_tlm.csv"};
  state.records_file_path = "/caps/p.old.csv";
  EXPECT_EQ(ExportPath(state, ".csv"), "/caps/p_tlm_tlm.csv");
  EXPECT_EQ(ExportPath(state, ".tlm"), "/caps/p.tlm");
  state.input_paths = {"/caps/./p.tlm"};  // another spelling of the same file
  EXPECT_EQ(ExportPath(state, ".tlm"), "/caps/p_tlm.tlm");
}

// CsvWrite writes the header and then the first count records, one per CRLF line. The separator
// replaces only the decimal point, so 176 * 0.02 appears as 3,52. Fields stay split by ';', an
// empty timestamp leaves the first field empty, and a count of 0 writes only the header.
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

// The export writes from the raw values the store keeps what CsvRowText makes of each record:
// every raw value of each field (some of the 24-bit one), the store's extremes, and values that
// are no whole multiple of their scale, with either separator.
TEST(CsvWrite, EveryRowIsTheRowOfItsRecord) {
  RecordStore records;
  // The store's limit is lifted so that all 65537 stepped records, the two extreme ones and the
  // odd one are kept and written.
  records.SetLimit(RecordStore::kNoLimit);
  RawValues raw;
  for (std::int64_t i = 0; i <= 65536; ++i) {
    for (int k = 0; k < kParameterCount; ++k) {
      const FieldReader reader = kParameters[k].reader;
      // Each field takes its minimum plus i steps, clamped at its maximum. The step is 1 for
      // fields up to 2 bytes wide, so they run through their first 65537 values, and 251 for wider
      // ones; at i = 4 a wide field holds minimum + 1004.
      raw[k] = static_cast<std::int32_t>(std::min(
          FieldMinimum(reader) + i * (FieldWidth(reader) > 2 ? 251 : 1), FieldMaximum(reader)));
    }
    records.AppendRaw(i % 2 == 0 ? "2024-03-10 09:53:03" : "", "", "", raw);
  }
  // Every field is set to INT32_MIN and then to INT32_MAX, values beyond a field's width, under a
  // timestamp that is no date.
  for (const std::int32_t extreme : {INT32_MIN, INT32_MAX}) {
    raw.fill(extreme);
    records.AppendRaw("1710064384.5", "", "", raw);
  }
  TelemetryRecord odd;
  odd.timestamp = "no time at all";
  odd.values = {0.5, -0.0, 1e20, 3, 3.3, -4, 0, 12, 3.3000000000000003, 1.2, 2001, -5, 0, 1};
  records.Append(odd);
  // Rows are built slot by slot, numbered 1 to Count, with CsvRowText. Comparing sizes first and
  // then with EXPECT_TRUE keeps a failure from printing both long texts, as EXPECT_EQ would.
  for (const char separator : {'.', ','}) {
    std::ostringstream written;
    CsvWrite(written, records, records.Count(), separator);
    std::string expected = kHeader;
    std::string line;
    for (int n = 1; n <= records.Count(); ++n) {
      CsvRowText(line, records.Slot(n), separator);
      expected += line;
    }
    ASSERT_EQ(written.str().size(), expected.size()) << separator;
    EXPECT_TRUE(written.str() == expected) << separator;
  }
}

// The report has 19 lines: title, 53 '=', a blank, the source as call (name), a blank, and then
// name: value unit for each of the 14 parameters. A parameter without a unit keeps the space
// before the line end, and the name's byte above 127 passes through unchanged.
TEST(TlmWrite, NineteenLinesOfTheRecordShown) {
  const TelemetryRecord record = ShownRecord();
  std::ostringstream out;
  TlmWrite(out, &record, ',');
  const std::string expected = "ZAVAZ-3 Telemetry Decoder\r\n" + std::string(53, '=') +
                               "\r\n\r\nVI0VEZ (ZAVAZ\xC4)\r\n\r\n"
                               "OBC ID: REDUNDANT \r\n"
                               "Mission Counter: 1843200 \r\n"
                               "Total Resets: 3 \r\n"
                               "Swap Resets: 1 \r\n"
                               "Battery Volt: 3,52 V\r\n"
                               "MCU Temp: -4 C\r\n"
                               "PA Temp: 0 C\r\n"
                               "Processor Curr: 12 mA\r\n"
                               "MCU Volt 3V3: 3,3 V\r\n"
                               "MCU Volt 1V2: 1,2 V\r\n"
                               "Angular Rate X: OFF \xB0/s\r\n"
                               "Angular Rate Y: -5 \xB0/s\r\n"
                               "Angular Rate Z: 0 \xB0/s\r\n"
                               "Ant Burnwire: ENABLED \r\n";
  EXPECT_EQ(out.str(), expected);
}

// The source line and three value lines of the report where the boxes show no value of the
// record: nothing shown yet, boxes cleared (the label stays), and boxes the user typed into.
TEST(TlmWrite, BoxesThatShowNoValueOfTheRecord) {
  const TelemetryRecord record = ShownRecord();
  // A box set to any text, even an empty one, replaces the record's value, while an unset box
  // shows the record's value. typed sets only OBC ID and Battery Volt, so Ant Burnwire still shows
  // ENABLED.
  ValueBoxOverrides cleared;
  cleared.fill(std::string());
  ValueBoxOverrides typed;
  typed[0] = "typed";
  typed[4] = "";
  ValueBoxOverrides typed_after_clearing = cleared;
  typed_after_clearing[13] = "x";
  struct Row {
    const char* label;
    const TelemetryRecord* shown;
    ValueBoxOverrides overrides;
    std::string source;
    std::string obc_id;
    std::string battery;
    std::string burnwire;
  };
  const Row rows[] = {
      {"nothing shown", nullptr, {}, "", "", "", ""},
      {"typed before anything was shown", nullptr, typed, "", "typed", "", ""},
      {"cleared", &record, cleared, "VI0VEZ (ZAVAZ\xC4)", "", "", ""},
      {"typed", &record, typed, "VI0VEZ (ZAVAZ\xC4)", "typed", "", "ENABLED"},
      {"typed after clearing", &record, typed_after_clearing, "VI0VEZ (ZAVAZ\xC4)", "", "", "x"},
  };
  // The source line is empty with no record shown and call (name) with one, whatever the boxes
  // hold.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    std::ostringstream out;
    TlmWrite(out, row.shown, '.', row.overrides);
    const std::string report = out.str();
    const std::string head = "ZAVAZ-3 Telemetry Decoder\r\n" + std::string(53, '=') + "\r\n\r\n";
    EXPECT_EQ(report.substr(0, report.find("OBC ID")), head + row.source + "\r\n\r\n");
    EXPECT_NE(report.find("\r\nOBC ID: " + row.obc_id + " \r\n"), std::string::npos);
    EXPECT_NE(report.find("\r\nBattery Volt: " + row.battery + " V\r\n"), std::string::npos);
    EXPECT_NE(report.find("\r\nAnt Burnwire: " + row.burnwire + " \r\n"), std::string::npos);
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 19);
  }
}

// Each test runs with a temporary folder as the working directory, so bare names such as
// zavaz3.tlm land there. The destructor body runs before members are destroyed, so the old folder
// is restored before dir goes away.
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
  TelemetryRecord record = ShownRecord();
};

TEST_F(ExportCommands, CsvNeedsAnInputFile) {
  AddRecord(state.records, "t", 1, 1);
  WriteCsvFileCommand(state, hooks, '.');
  EXPECT_EQ(hooks.calls, std::vector<std::string>{"StatusSet no input file"});
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// The export goes beside pass.kss as pass.csv and replaces the longer older file whole with
// exactly what CsvWrite makes of the records.
TEST_F(ExportCommands, CsvOfTheRecordsHeldReplacingAnOlderFile) {
  state.records_file_path = dir.File("pass.kss");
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
  state.records_file_path = dir.Write("pass.csv", "the export");
  WriteCsvFileCommand(state, hooks, '.');
  EXPECT_EQ(TempFolder::Read(dir.File("pass.csv")), "the export");
  EXPECT_EQ(TempFolder::Read(dir.File("pass_tlm.csv")), kHeader);
  EXPECT_EQ(hooks.status, dir.File("pass_tlm.csv") + " has been written");
}

// A missing folder makes both commands report the path and the system's reason, and the records
// and the records file path stay as they were.
TEST_F(ExportCommands, AFileThatCannotBeWrittenIsReportedAndChangesNothing) {
  state.records_file_path = dir.File("no folder/pass.kss");
  AddRecord(state.records, "t1", 1, 1);
  WriteCsvFileCommand(state, hooks, '.');
  WriteTlmFileCommand(state, hooks, &record, '.');
  EXPECT_EQ(hooks.calls,
            (std::vector<std::string>{"StatusSet " + dir.File("no folder/pass.csv") +
                                          " could not be written: No such file or directory",
                                      "StatusSet " + dir.File("no folder/pass.tlm") +
                                          " could not be written: No such file or directory"}));
  EXPECT_EQ(state.records.Count(), 1);
  EXPECT_EQ(state.records_file_path, dir.File("no folder/pass.kss"));
}

// With nothing loaded, the report goes to zavaz3.tlm and that name becomes session_name. Later
// reports reuse it without adding _tlm, and the CSV command derives zavaz3.csv from it instead of
// reporting no input file.
TEST_F(ExportCommands, TlmBeforeAnythingWasLoadedNamesTheSession) {
  WriteTlmFileCommand(state, hooks, &record, '.');
  EXPECT_EQ(state.session_name, "zavaz3.tlm");
  EXPECT_EQ(state.records_file_path, "");
  EXPECT_EQ(hooks.status, "zavaz3.tlm has been written");
  std::ostringstream expected;
  TlmWrite(expected, &record, '.');
  EXPECT_EQ(TempFolder::Read(dir.File("zavaz3.tlm")), expected.str());

  WriteTlmFileCommand(state, hooks, &record, '.');
  EXPECT_EQ(hooks.status, "zavaz3.tlm has been written");
  WriteCsvFileCommand(state, hooks, '.');
  EXPECT_EQ(hooks.status, "zavaz3.csv has been written");
  EXPECT_EQ(TempFolder::Read(dir.File("zavaz3.csv")), kHeader);
  EXPECT_FALSE(std::filesystem::exists(dir.File("zavaz3_tlm.tlm")));

  // A load names what follows.
  state.records_file_path = dir.File("pass.kss");
  state.input_paths = {state.records_file_path};
  WriteTlmFileCommand(state, hooks, &record, '.');
  EXPECT_EQ(hooks.status, dir.File("pass.tlm") + " has been written");
}

TEST_F(ExportCommands, AFailedFirstReportLeavesTheSessionUnnamed) {
  // The working directory is removed under the process, so writing zavaz3.tlm fails. session_name
  // then stays empty, and the CSV command finds no name to use.
  const std::filesystem::path gone = dir.Path() / "gone";
  std::filesystem::create_directory(gone);
  std::filesystem::current_path(gone);
  std::filesystem::remove(gone);
  WriteTlmFileCommand(state, hooks, &record, '.');
  EXPECT_EQ(hooks.status, "zavaz3.tlm could not be written: No such file or directory");
  EXPECT_EQ(state.session_name, "");
  WriteCsvFileCommand(state, hooks, '.');
  EXPECT_EQ(hooks.status, "no input file");
}

}  // namespace
}  // namespace zavaz3
