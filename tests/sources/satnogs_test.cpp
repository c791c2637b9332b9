// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/Satnogs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/FakeFileDialog.h"
#include "support/RecordingHooks.h"
#include "support/TempFolder.h"

namespace zavaz3 {
namespace {

using namespace std::string_literals;
using testing::FakeFileDialog;
using testing::RecordingHooks;
using testing::TempFolder;

// The 35 bytes of a telemetry frame as an export writes them; bytes 4..6 are the mission counter.
std::string FrameHex(int mission_counter) {
  char counter[7];
  std::snprintf(counter, sizeof counter, "%06X", mission_counter);
  return "800000"s + counter + "56493056455A5A4156415A3301000007B0EC7F2DA53C07D1FFFF800001";
}

std::string Line(int mission_counter, const std::string& time = "2022-08-22 12:00:00") {
  return time + "," + FrameHex(mission_counter);
}

TEST(CrLfNormalized, OnlyTextWithoutAnyCrLfIsConverted) {
  const std::pair<std::string, std::string> rows[] = {
      {"", ""},
      {"a", "a"},
      {"a\nb\n", "a\r\nb\r\n"},
      {"\n\n", "\r\n\r\n"},
      {"a\rb\n", "a\rb\r\n"},
      {"a\r\nb\n", "a\r\nb\n"},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(CrLfNormalized(in), out) << in;
}

TEST(ConsecutiveDuplicatesDrop, NeighboursOnlyAndNeverLineZero) {
  RecordingHooks hooks;
  const std::vector<std::string_view> lines = {"x", "x", "x", "y", "x", "X", "X"};
  EXPECT_EQ(ConsecutiveDuplicatesDrop(lines, hooks),
            (std::vector<std::string_view>{"x", "y", "x", "X"}));
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{"CounterSet 2", "CounterSet 3", "CounterSet 4",
                                                   "CounterSet 5", "CounterSet 6"}));
  hooks.calls.clear();
  EXPECT_TRUE(ConsecutiveDuplicatesDrop({"only"}, hooks).empty());
  EXPECT_TRUE(hooks.calls.empty());
}

class SatnogsDecode : public ::testing::Test {
 protected:
  void Decode(const std::string& content) { SatnogsCsvDecode(state, hooks, "x.csv", content); }
  std::vector<double> Counters() const {
    std::vector<double> counters;
    for (int n = 1; n <= state.records.Count(); ++n) {
      counters.push_back(state.records.Slot(n).values[1]);
    }
    return counters;
  }
  SessionState state;
  RecordingHooks hooks;
};

TEST_F(SatnogsDecode, CallsOverASmallExport) {
  Decode("timestamp,frame\r\n" + Line(1) + "\r\n" + Line(2) + "\r\n");
  const std::vector<std::string> expected = {
      "BusyCursor true",
      "ProgressShow true",
      "MonitorAppend file: x.csv\r\n",
      "PumpEvents",
      "MonitorAppend records from SatNOGS: 3\r\n",
      "CounterSet 2",
      "CounterSet 3",
      "MonitorAppend after removing duplicates: 3\r\n\r\n",
      "ProgressSetMax 3",
      "ProgressSetValue 2",
      "PumpEvents",
      "MonitorAppend 2022-08-22 12:00:00 | " + FrameHex(2) + "\r\n",
      "NavigatorSetMax 1",
      "ProgressSetValue 1",
      "PumpEvents",
      "MonitorAppend 2022-08-22 12:00:00 | " + FrameHex(1) + "\r\n",
      "NavigatorSetMax 2",
      "BusyCursor false",
      "PanelRefreshAfterLoad",
      "ProgressShow false",
  };
  EXPECT_EQ(hooks.calls, expected);
  EXPECT_EQ(state.records.Slot(2).source_name, "ZAVAZ3");
}

TEST_F(SatnogsDecode, WhichLinesBecomeRecords) {
  struct Row {
    const char* name;
    std::string content;
    std::vector<double> counters;  // mission counters of records 1, 2, ...
  };
  const Row rows[] = {
      {"line 0 is never decoded", Line(1) + "\r\n" + Line(2) + "\r\n", {2}},
      {"reverse order",
       "h\r\n" + Line(1) + "\r\n" + Line(2) + "\r\n" + Line(3) + "\r\n",
       {3, 2, 1}},
      {"last line without CR LF is not decoded", "h\r\n" + Line(1) + "\r\n" + Line(2), {1}},
      {"neighbouring duplicates give one record",
       "h\r\n" + Line(1) + "\r\n" + Line(1) + "\r\n" + Line(2) + "\r\n",
       {2, 1}},
      {"duplicates apart give two records",
       "h\r\n" + Line(1) + "\r\n" + Line(2) + "\r\n" + Line(1) + "\r\n",
       {1, 2, 1}},
      {"a frame of other length is no record", "h\r\n" + Line(1) + "00\r\n", {}},
      {"no line break at all", Line(1), {}},
      {"empty", "", {}},
  };
  for (const Row& row : rows) {
    state.records.ResetCount();
    Decode(row.content);
    EXPECT_EQ(Counters(), row.counters) << row.name;
  }
}

TEST_F(SatnogsDecode, HexPartLengths) {
  const std::string hex = FrameHex(0x0102);
  struct Row {
    std::string hex_part;
    bool decoded;
  };
  const Row rows[] = {
      {hex.substr(0, 68), false},
      {hex.substr(0, 69), true},  // the odd last digit is a pair of its own
      {hex, true},
      {hex + "0", false},
  };
  for (const Row& row : rows) {
    state.records.ResetCount();
    Decode("h\r\n2022-08-22 12:00:00 " + row.hex_part + "\r\n");
    EXPECT_EQ(state.records.Count(), row.decoded ? 1 : 0) << row.hex_part.size();
    EXPECT_EQ(state.frame_hex, row.hex_part);
  }
  EXPECT_EQ(state.frame[35], 1);  // "0" of 69 digits alone, then the 71st digit
}

TEST_F(SatnogsDecode, LowerCaseDigitsDecodeAndShowAsTheyStand) {
  std::string lower = FrameHex(0xABCDEF);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  Decode("h\r\n2022-08-22 12:00:00," + lower + "\r\n");
  ASSERT_EQ(state.records.Count(), 1);
  EXPECT_EQ(state.records.Slot(1).values[1], 0xABCDEF);
  EXPECT_EQ(hooks.Calls("MonitorAppend 2022").at(0),
            "MonitorAppend 2022-08-22 12:00:00 | " + lower + "\r\n");
}

TEST_F(SatnogsDecode, ExportWithColumnsAfterTheFrame) {
  Decode("timestamp|frame|observer|station\r\n2024-03-10 09:53:03|" + FrameHex(5) +
         "||SONIKS: Station_22-KO04hr\r\n");
  ASSERT_EQ(state.records.Count(), 1);
  EXPECT_EQ(state.records.Slot(1).values[1], 5);
  EXPECT_EQ(state.records.Slot(1).timestamp, "2024-03-10 09:53:03");
  EXPECT_EQ(state.frame_hex, FrameHex(5));
}

TEST_F(SatnogsDecode, FrameBufferFromIndexOneAndTextsOfEveryLine) {
  state.frame.fill(0x77);
  Decode("h\r\nshort\r\n\r\n");
  EXPECT_EQ(state.frame_timestamp, "short");
  EXPECT_EQ(state.frame_hex, "");
  Decode("h\r\n2022-08-22 12:00:00,0A0b\r\n\r\n");
  EXPECT_EQ(state.frame_timestamp, "2022-08-22 12:00:00");
  EXPECT_EQ(state.frame_hex, "0A0b");
  EXPECT_EQ(state.frame[0], 0x77);  // no command byte in an export
  EXPECT_EQ(state.frame[1], 0x0A);
  EXPECT_EQ(state.frame[2], 0x0B);
  EXPECT_EQ(state.frame[3], 0x77);
  EXPECT_EQ(state.records.Count(), 0);
}

TEST_F(SatnogsDecode, CountsInTheMonitor) {
  const std::pair<std::string, std::string> rows[] = {
      {"", "records from SatNOGS: -1\r\nafter removing duplicates: -1\r\n\r\n"},
      {"a", "records from SatNOGS: 0\r\nafter removing duplicates: 0\r\n\r\n"},
      {"a\r\nb", "records from SatNOGS: 1\r\nafter removing duplicates: 1\r\n\r\n"},
      {"a\r\nb\r\nb\r\nb", "records from SatNOGS: 3\r\nafter removing duplicates: 1\r\n\r\n"},
  };
  for (const auto& [content, lines] : rows) {
    hooks.monitor.clear();
    Decode(content);
    EXPECT_EQ(hooks.monitor, "file: x.csv\r\n" + lines) << content;
  }
}

class SatnogsFiles : public ::testing::Test {
 protected:
  void Open(const std::string& result_text) {
    FakeFileDialog dialog(result_text);
    OpenSatnogsCsvCommand(state, hooks, selection, dialog);
  }
  TempFolder dir;
  SessionState state;
  RecordingHooks hooks;
  FileSelection selection;
};

TEST_F(SatnogsFiles, BareLineFeedsAreRewrittenOnceThenRead) {
  const std::string bare = "h\n" + Line(1) + "\n" + Line(2) + "\n";
  const std::string path = dir.Write("pass.csv", bare);
  std::filesystem::permissions(path, std::filesystem::perms(0640));
  Open(path);
  const std::string converted = "h\r\n" + Line(1) + "\r\n" + Line(2) + "\r\n";
  EXPECT_EQ(TempFolder::Read(path), converted);
  EXPECT_EQ(state.records.Count(), 2);
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));

  Open(path);
  EXPECT_EQ(TempFolder::Read(path), converted);
  EXPECT_EQ(state.records.Count(), 2);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    ++files;
    EXPECT_EQ(entry.path().filename(), "pass.csv");
  }
  EXPECT_EQ(files, 1);
}

TEST_F(SatnogsFiles, AFileWithOneCrLfIsNotWritten) {
  const std::string mixed = "h\r\n" + Line(1) + "\n" + Line(2) + "\r\n";
  const std::string path = dir.Write("mixed.csv", mixed);
  Open(path);
  EXPECT_EQ(TempFolder::Read(path), mixed);
  EXPECT_EQ(state.records.Count(), 0);  // one line holding a bare LF: no 35-byte frame
}

TEST_F(SatnogsFiles, FilesInListOrderAndAMissingOneReadsAsEmpty) {
  dir.Write("b.csv", "h\r\n" + Line(2) + "\r\n" + Line(3) + "\r\n");
  dir.Write("A.csv", "h\r\n" + Line(1) + "\r\n");
  Open(dir.Path().string() + "\0b.csv\0a_missing.csv\0A.csv"s);
  EXPECT_EQ(hooks.Calls("StatusSet"),
            (std::vector<std::string>{"StatusSet " + dir.File("A.csv"),
                                      "StatusSet " + dir.File("a_missing.csv"),
                                      "StatusSet " + dir.File("b.csv")}));
  ASSERT_EQ(state.records.Count(), 3);
  EXPECT_EQ(state.records.Slot(1).values[1], 1);
  EXPECT_EQ(state.records.Slot(2).values[1], 3);
  EXPECT_EQ(state.records.Slot(3).values[1], 2);
  EXPECT_EQ(state.current_file_path, dir.File("b.csv"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("a_missing.csv")));
}

TEST_F(SatnogsFiles, AnUnreadableFileEndsTheCommand) {
  std::filesystem::create_directory(dir.File("a.csv"));
  dir.Write("b.csv", "h\r\n" + Line(1) + "\r\n");
  Open(dir.Path().string() + "\0a.csv\0b.csv"s);
  EXPECT_EQ(hooks.Calls("StatusSet"),
            (std::vector<std::string>{
                "StatusSet " + dir.File("a.csv"),
                "StatusSet " + dir.File("a.csv") + std::string(kSatnogsStoppedMessage)}));
  EXPECT_TRUE(hooks.Calls("MonitorAppend").empty());
  EXPECT_EQ(state.records.Count(), 0);
  EXPECT_FALSE(SatnogsCsvNormalize(dir.File("a.csv")));
  EXPECT_TRUE(SatnogsCsvNormalize(dir.File("none.csv")));
}

TEST_F(SatnogsFiles, ReadOfAMissingFile) {
  SatnogsCsvRead(state, hooks, dir.File("none.csv"));
  EXPECT_EQ(hooks.monitor,
            "file: " + dir.File("none.csv") +
                "\r\nrecords from SatNOGS: -1\r\nafter removing duplicates: -1\r\n\r\n");
  EXPECT_TRUE(hooks.Calls("ProgressSetMax").empty());
}

}  // namespace
}  // namespace zavaz3
