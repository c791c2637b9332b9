// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/open/OpenFiles.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/FakeFileDialog.h"
#include "support/Hex.h"
#include "support/RecordingHooks.h"
#include "support/TempFolder.h"

namespace zavaz3 {
namespace {

using namespace std::string_literals;
using testing::FakeFileDialog;
using testing::RecordingHooks;
using testing::TempFolder;

// The ending decides the kind whatever the content, in any letter case, so "PASS.KSS" and
// "pass.Csv" pass even when absent. Only without a known ending is the content read: "pass-2024"
// and "pass.bin" begin with a frame end and read as KISS. "notes.txt", an empty file and a missing
// file stay Unknown. "kss" is the ending's letters without the dot and is Unknown too.
TEST(InputKindOf, TheEndingDecidesElseAFrameEndAtTheStart) {
  TempFolder folder;
  struct Case {
    const char* name;
    const char* content;  // nullptr: no such file
    InputKind kind;
  };
  const Case cases[] = {
      {"pass.kss", "", InputKind::Kiss},
      {"PASS.KSS", nullptr, InputKind::Kiss},  // a missing capture reads as empty, as from a dialog
      {"pass.csv", "timestamp,frame\r\n", InputKind::Satnogs},
      {"pass.Csv", nullptr, InputKind::Satnogs},
      {"pass-2024",
       "\xC0\x09"
       "2024",
       InputKind::Kiss},
      {"pass.bin", "\xC0", InputKind::Kiss},
      {"notes.txt", "a station log", InputKind::Unknown},
      {"empty", "", InputKind::Unknown},
      {"gone", nullptr, InputKind::Unknown},
      {"kss", "x", InputKind::Unknown},
  };
  for (const Case& c : cases) {
    // A null content takes a path from the folder without writing it, so that file does not exist.
    const std::string path = c.content ? folder.Write(c.name, c.content) : folder.File(c.name);
    EXPECT_EQ(InputKindOf(path), c.kind) << c.name;
  }
}

// The 35 telemetry bytes of a frame whose mission counter is n, as hex text.
std::string TelemetryHex(int n) {
  char counter[16];
  // "%06X" pads to six upper-case hex digits, e.g. n = 2 gives "000002", which keeps the frame at
  // 35 bytes only while n fits in six digits.
  std::snprintf(counter, sizeof counter, "%06X", n);
  // 6 + 6 + 58 hex digits make the 70 characters of 35 bytes.
  return "800000"s + counter + "56493056455A5A4156415A3301000007B0EC7F2DA53C07D1FFFF800001";
}

// The two open commands differ in the files they ask for and how they read them.
struct KindRow {
  InputKind kind;
  const char* filter;
  const char* ending;
  std::string (*content)(int mission_counter);
};
// KISS rows wrap the bytes between frame ends and write them as raw bytes; SatNOGS rows give a
// header line, then one CRLF line of timestamp and hex.
const KindRow kKindRows[] = {
    {InputKind::Kiss, "KISS Files (*.kss)|*.kss|All Files (*.*)|*.*", ".kss",
     [](int n) { return testing::Text(testing::Bytes("C0 00 " + TelemetryHex(n) + " C0")); }},
    {InputKind::Satnogs, "Log Files (*.csv)|*.csv|All Files (*.*)|*.*", ".csv",
     [](int n) { return "h\r\n2022-08-22 12:00:00," + TelemetryHex(n) + "\r\n"; }},
};
// Every open, picked or cancelled, must start with these three calls in this order.
const std::vector<std::string> kResets = {"PanelReset", "ValueBoxesClear", "MonitorClear"};

class OpenFileCommandTest : public ::testing::Test {
 protected:
  // The fixture's state, hooks and selection carry over between opens in one test, which the
  // cancel test relies on.
  std::unique_ptr<FileLoad> Open(const KindRow& row, FakeFileDialog& dialog) {
    return OpenFileCommand(state, hooks, selection, dialog, row.kind);
  }
  TempFolder dir;
  SessionState state;
  RecordingHooks hooks;
  FileSelection selection;
};

TEST_F(OpenFileCommandTest, AsksForItsKindAndReadsTheSelectionInSortedOrder) {
  for (const KindRow& row : kKindRows) {
    // "b" is written before "A" and the dialog lists it first, so only sorting can put "A" first.
    const std::string b = dir.Write("b"s + row.ending, row.content(2));
    const std::string a = dir.Write("A"s + row.ending, row.content(1));
    // A multi-selection answer is the folder followed by the NUL-separated file names.
    FakeFileDialog dialog(dir.Path().string() + "\0b"s + row.ending + "\0A"s + row.ending);
    // Clears the calls of the previous row's open, so only this one is checked.
    hooks.calls.clear();
    const std::unique_ptr<FileLoad> load = Open(row, dialog);
    ASSERT_TRUE(load) << row.ending;
    EXPECT_EQ(dialog.filters, std::vector<std::string>{row.filter}) << row.ending;
    // More calls may follow the resets, so only the first three are compared.
    ASSERT_GE(hooks.calls.size(), kResets.size());
    EXPECT_EQ(std::vector<std::string>(hooks.calls.begin(), hooks.calls.begin() + 3), kResets)
        << row.ending;
    EXPECT_EQ(selection.Paths(), (std::vector<std::string>{a, b})) << row.ending;
    // The records are filled only when the load is run, not when the command returns.
    LoadRun(*load);
    ASSERT_EQ(state.records.Count(), 2) << row.ending;
    EXPECT_EQ(state.records.Slot(1).values[1], 1) << row.ending;  // Mission Counter
    EXPECT_EQ(state.records.Slot(2).values[1], 2) << row.ending;
    // The last file read in sorted order, "b", becomes the current path.
    EXPECT_EQ(state.current_file_path, b) << row.ending;
  }
}

TEST_F(OpenFileCommandTest, CancelAfterALoadResetsAndReadsNothing) {
  for (const KindRow& row : kKindRows) {
    const std::string a = dir.Write("a"s + row.ending, row.content(2));
    FakeFileDialog pick(a);
    // One record is loaded first so that the reset has something to clear.
    LoadRun(*Open(row, pick));
    ASSERT_EQ(state.records.Count(), 1) << row.ending;

    for (DialogOutcome outcome : {DialogOutcome::Cancel, DialogOutcome::Failure}) {
      hooks.calls.clear();
      FakeFileDialog dialog(outcome);
      EXPECT_EQ(Open(row, dialog), nullptr) << row.ending;
      EXPECT_EQ(hooks.calls, kResets) << row.ending;
      // The reset sets the count to 0 but leaves the slot contents, as the next line checks.
      EXPECT_EQ(state.records.Count(), 0) << row.ending;
      EXPECT_EQ(state.records.Slot(1).values[1], 2) << row.ending;  // the slots keep their contents
      EXPECT_EQ(selection.Paths(), std::vector<std::string>{a}) << row.ending;
    }
  }
}

}  // namespace
}  // namespace zavaz3
