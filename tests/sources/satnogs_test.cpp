// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/Satnogs.h"
#include "sources/SatnogsNormalize.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/FailingReader.h"
#include "support/RecordingHooks.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

namespace zavaz3 {
namespace {

using namespace std::string_literals;
using testing::RecordingHooks;
using testing::TempFolder;

// The 35 bytes of a telemetry frame as an export writes them; bytes 4..6 are the mission counter.
std::string FrameHex(int mission_counter) {
  char counter[16];
  // %06X pads to six upper-case hex digits, which is three bytes. FrameHex(0x0102) puts 000102
  // after 800000, and the frame stays 70 digits; a counter above 0xFFFFFF would make it longer.
  std::snprintf(counter, sizeof counter, "%06X", mission_counter);
  return "800000"s + counter + "56493056455A5A4156415A3301000007B0EC7F2DA53C07D1FFFF800001";
}

// One export line: the timestamp, a comma as separator, then the frame's hex. The default time
// lets duplicate cases vary only the counter.
std::string Line(int mission_counter, const std::string& time = "2022-08-22 12:00:00") {
  return time + "," + FrameHex(mission_counter);
}

// A single CR LF anywhere makes CR LF the separator, as in the last row. Text with none, text with
// only a lone CR, and empty text all get LF.
TEST(SeparatorFind, CrLfWhereTheTextHoldsOneElseLf) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"", "\n"},       {"a", "\n"},          {"a\nb\n", "\n"},
      {"a\rb\n", "\n"}, {"a\r\nb\n", "\r\n"}, {"a\nb\r\n", "\r\n"},
  };
  for (const auto& [text, separator] : rows) {
    MemoryByteReader input(text);
    EXPECT_EQ(SeparatorFind(input).separator, separator) << text;
  }
}

// The key keeps the timestamp, the one separator character after it and the hex part up to the
// next '|'. So an export's station columns never split duplicates, and lines without later columns
// come back whole.
TEST(DuplicateKey, TimestampSeparatorAndHexPartOnly) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"2024-03-10 09:53:03|0A0B||Station_1", "2024-03-10 09:53:03|0A0B"},
      {"2024-03-10 09:53:03|0A0B", "2024-03-10 09:53:03|0A0B"},
      {"2024-03-10 09:53:03,0A0B", "2024-03-10 09:53:03,0A0B"},
      {"2024-03-10 09:53:03||x", "2024-03-10 09:53:03|"},  // the separator itself is "|"
      {"short|line", "short|line"},
      {"", ""},
  };
  for (const auto& [line, key] : rows) EXPECT_EQ(DuplicateKey(line), key) << line;
}

// Decodes in-memory text as the file x.csv into one shared session and frame state, recording
// every hook call.
class SatnogsDecode : public ::testing::Test {
 protected:
  void Decode(const std::string& content) { SatnogsCsvRead(state, frame, hooks, "x.csv", content); }
  // Records are numbered from 1; values[1] of each is the mission counter taken from bytes 4 to 6.
  std::vector<double> Counters() const {
    std::vector<double> counters;
    for (int n = 1; n <= state.records.Count(); ++n) {
      counters.push_back(state.records.Slot(n).values[1]);
    }
    return counters;
  }
  SessionState state;
  FrameState frame;
  RecordingHooks hooks;
};

// The line count shown is the separators found: the header, two frames and the final CR LF give 3.
// Progress runs to that count plus one, one step per line from the last. So the empty last line
// and the header take steps 1 and 4 without a record, and Line(2) becomes record 1 before Line(1).
TEST_F(SatnogsDecode, CallsOverASmallExport) {
  Decode("timestamp,frame\r\n" + Line(1) + "\r\n" + Line(2) + "\r\n");
  const std::vector<std::string> expected = {
      "BusyCursor true",
      "ProgressShow true",
      "MonitorAppend file: x.csv\r\n",
      "MonitorAppend records from SatNOGS: 3\r\n",
      "CounterSet 2",
      "CounterSet 3",
      "MonitorAppend after removing duplicates: 3\r\n\r\n",
      "ProgressSetMax 4",
      "ProgressSetValue 1",
      "ProgressSetValue 2",
      "MonitorAppend 2022-08-22 12:00:00 | " + FrameHex(2) + "\r\n",
      "NavigatorSetMax 1",
      "ProgressSetValue 3",
      "MonitorAppend 2022-08-22 12:00:00 | " + FrameHex(1) + "\r\n",
      "NavigatorSetMax 2",
      "ProgressSetValue 4",
      "BusyCursor false",
      "PanelRefreshAfterLoad",
      "ProgressShow false",
  };
  // NavigatorSetMax follows each new record with the record count so far.
  EXPECT_EQ(hooks.calls, expected);
  // Record 2 is the first frame line of the file, which is read last; it carries the source name
  // too.
  EXPECT_EQ(state.records.Slot(2).source_name, "ZAVAZ3");
}

TEST_F(SatnogsDecode, WhichLinesBecomeRecords) {
  struct Row {
    const char* name;
    std::string content;
    std::vector<double> counters;  // mission counters of records 1, 2, ...
  };
  // Station columns after an empty third column, as an export writes them; they stay out of the
  // duplicate key.
  const std::string station_1 = "||Station_1042-JO62";
  const std::string station_2 = "||Station_877-FN31";
  const Row rows[] = {
      {"line 0 is decoded too", Line(1) + "\r\n" + Line(2) + "\r\n", {2, 1}},
      {"a one-frame file", Line(7) + "\n", {7}},
      {"reverse order",
       "h\r\n" + Line(1) + "\r\n" + Line(2) + "\r\n" + Line(3) + "\r\n",
       {3, 2, 1}},
      {"last line without a line end", "h\r\n" + Line(1) + "\r\n" + Line(2), {2, 1}},
      {"bare LF ends read like CR LF", Line(1) + "\n" + Line(2) + "\n" + Line(3), {3, 2, 1}},
      {"neighbouring duplicates give one record",
       "h\r\n" + Line(1) + "\r\n" + Line(1) + "\r\n" + Line(2) + "\r\n",
       {2, 1}},
      {"a duplicate of line 0", Line(1) + "\r\n" + Line(1) + "\r\n" + Line(2), {2, 1}},
      {"one frame heard by two stations",
       Line(1) + station_1 + "\r\n" + Line(1) + station_2 + "\r\n" + Line(2) + station_2 + "\r\n" +
           Line(2) + station_1,
       {2, 1}},
      {"duplicates apart give two records",
       "h\r\n" + Line(1) + "\r\n" + Line(2) + "\r\n" + Line(1) + "\r\n",
       {1, 2, 1}},
      {"the same frame at another time is no duplicate",
       Line(1, "2022-08-22 12:00:00") + "\r\n" + Line(1, "2022-08-22 12:00:15"),
       {1, 1}},
      {"a frame of other length is no record", "h\r\n" + Line(1) + "00\r\n", {}},
      {"header and empty lines", "timestamp|frame\r\n\r\n\r\n", {}},
      {"empty", "", {}},
  };
  // The fixture's state is reused, so the count is reset for each row so that its records start at
  // slot 1.
  for (const Row& row : rows) {
    state.records.ResetCount();
    Decode(row.content);
    EXPECT_EQ(Counters(), row.counters) << row.name;
  }
}

// 35 bytes, or 101: a frame that a live link of ours received and shared.
TEST_F(SatnogsDecode, HexPartLengths) {
  // Counter 0x0102 becomes 000102 in bytes 4 to 6. The 132 extra digits stretch the frame to 202
  // digits, or 101 bytes.
  const std::string hex = FrameHex(0x0102);
  const std::string shared = hex + std::string(132, 'E');
  struct Row {
    std::string hex_part;
    bool decoded;
  };
  // Digits pair into bytes, with an odd last digit making a byte alone. So 68 digits give 34 bytes
  // and 71 give 36, neither a record, while 69 and 70 give 35. Likewise 200 and 204 digits fail on
  // either side of 201 and 202.
  const Row rows[] = {
      {hex.substr(0, 68), false},
      {hex.substr(0, 69), true},  // the odd last digit is a pair of its own
      {hex, true},
      {hex + "0", false},
      {shared.substr(0, 200), false},
      {shared.substr(0, 201), true},
      {shared, true},
      {shared + "00", false},
  };
  for (const Row& row : rows) {
    state.records.ResetCount();
    // A space as separator works here as the comma and '|' do.
    Decode("2022-08-22 12:00:00 " + row.hex_part + "\r\n");
    EXPECT_EQ(state.records.Count(), row.decoded ? 1 : 0) << row.hex_part.size();
    if (row.decoded) {
      // Both frame lengths read the counter from the same bytes.
      EXPECT_EQ(state.records.Slot(1).values[1], 0x0102) << row.hex_part.size();
    }
    // frame.hex keeps the hex part whether or not it made a record.
    EXPECT_EQ(frame.hex, row.hex_part);
  }
  // A 71-digit part makes no record, yet its digits are still written into frame.bytes.
  Decode("2022-08-22 12:00:00 " + hex + "0\r\n");
  EXPECT_EQ(frame.bytes[35], 1);  // "0" of 69 digits alone, then the 71st digit
}

TEST_F(SatnogsDecode, LowerCaseDigitsDecodeAndShowAsTheyStand) {
  std::string lower = FrameHex(0xABCDEF);
  // Bytes go through unsigned char because std::tolower is undefined for negative values other
  // than EOF.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Lower-case digits decode to the same counter, and the monitor line shows the hex part as
  // written, not upper-cased.
  Decode("h\r\n2022-08-22 12:00:00," + lower + "\r\n");
  ASSERT_EQ(state.records.Count(), 1);
  EXPECT_EQ(state.records.Slot(1).values[1], 0xABCDEF);
  EXPECT_EQ(hooks.Calls("MonitorAppend 2022").at(0),
            "MonitorAppend 2022-08-22 12:00:00 | " + lower + "\r\n");
}

TEST_F(SatnogsDecode, ExportWithColumnsAfterTheFrame) {
  // This line uses a '|' separator, an LF end and columns after the frame. The record's timestamp
  // stops at the separator, and frame.hex stops at the next '|'.
  Decode("2024-03-10 09:53:03|" + FrameHex(5) + "||SONIKS: Station_22-KO04hr\n");
  ASSERT_EQ(state.records.Count(), 1);
  EXPECT_EQ(state.records.Slot(1).values[1], 5);
  EXPECT_EQ(state.records.Slot(1).timestamp, "2024-03-10 09:53:03");
  EXPECT_EQ(frame.hex, FrameHex(5));
}

// Of a frame heard by several stations, the record is the first line's, and so is its station.
TEST_F(SatnogsDecode, EachRecordKeepsTheStationThatHeardItsFrame) {
  // The first two lines are duplicates of one frame. The third carries a non-ASCII station name,
  // the fourth has no observer column and the fifth has an empty one.
  Decode(Line(1) + "|4242|Station_1042-JO62\r\n" + Line(1) + "|4243|Station_877-FN31\r\n" +
         Line(2) + "|4244|DK0\xC3\xA9 Bremen\r\n" + Line(3) + "\r\n" + Line(4) + "||\r\n");
  std::vector<std::string> observers;
  for (int n = 1; n <= state.records.Count(); ++n) {
    observers.push_back(state.records.Slot(n).observer);
  }
  // Records run last line first, so Line(4) and Line(3) give empty observers, then Line(2)'s name
  // byte for byte. The collapsed pair keeps its first line's station, though that line is read
  // last.
  EXPECT_EQ(observers,
            (std::vector<std::string>{"", "", "DK0\xC3\xA9 Bremen", "Station_1042-JO62"}));
}

// The observer is the fourth '|' column, cut at a further '|' or a trailing CR. Fewer columns, or
// a space instead of '|', give an empty name.
TEST(ExportObserver, TheFourthColumn) {
  EXPECT_EQ(ExportObserver("2024-03-10 09:53:03|0A0B|4242|Station_22-KO04hr"), "Station_22-KO04hr");
  EXPECT_EQ(ExportObserver("2024-03-10 09:53:03|0A0B|4242|Station\r"), "Station");
  EXPECT_EQ(ExportObserver("2024-03-10 09:53:03|0A0B||SONIKS: Station|more"), "SONIKS: Station");
  EXPECT_EQ(ExportObserver("2024-03-10 09:53:03|0A0B|4242"), "");
  EXPECT_EQ(ExportObserver("2024-03-10 09:53:03 0A0B"), "");
}

TEST_F(SatnogsDecode, FrameBufferFromIndexOneAndTextsOfEveryLine) {
  // Filling with 0x77 shows which bytes a line writes.
  frame.bytes.fill(0x77);
  // Lines are handled last to first, so after the empty line the first line's texts remain. With
  // no separator, the whole line is the timestamp and the hex part is empty.
  Decode("short\r\n\r\n");
  EXPECT_EQ(frame.timestamp, "short");
  EXPECT_EQ(frame.hex, "");
  // A four-digit hex part writes just bytes 1 and 2, mixed case accepted. Being no 35-byte frame,
  // it makes no record.
  Decode("2022-08-22 12:00:00,0A0b\r\n\r\n");
  EXPECT_EQ(frame.timestamp, "2022-08-22 12:00:00");
  EXPECT_EQ(frame.hex, "0A0b");
  EXPECT_EQ(frame.bytes[0], 0x77);  // no command byte in an export
  EXPECT_EQ(frame.bytes[1], 0x0A);
  EXPECT_EQ(frame.bytes[2], 0x0B);
  EXPECT_EQ(frame.bytes[3], 0x77);
  EXPECT_EQ(state.records.Count(), 0);
}

TEST_F(SatnogsDecode, CountsInTheMonitor) {
  // The first count is the separators found, or -1 for an empty file. The second takes away each
  // line dropped as a neighbour's duplicate. In the last row, three lines share one key and differ
  // only after the hex part, leaving 3 - 2 = 1.
  const std::pair<std::string, std::string> rows[] = {
      {"", "records from SatNOGS: -1\r\nafter removing duplicates: -1\r\n\r\n"},
      {"a", "records from SatNOGS: 0\r\nafter removing duplicates: 0\r\n\r\n"},
      {"a\r\nb", "records from SatNOGS: 1\r\nafter removing duplicates: 1\r\n\r\n"},
      {"a\r\nb\r\nb\r\nb", "records from SatNOGS: 3\r\nafter removing duplicates: 1\r\n\r\n"},
      {"a\nb\nb\nc\n", "records from SatNOGS: 4\r\nafter removing duplicates: 3\r\n\r\n"},
      {"h\r\n2024-03-10 09:53:03|0A||A\r\n2024-03-10 09:53:03|0A||B\r\n2024-03-10 09:53:03|0A",
       "records from SatNOGS: 3\r\nafter removing duplicates: 1\r\n\r\n"},
  };
  for (const auto& [content, lines] : rows) {
    // The fixture keeps one hooks object, so the monitor text is cleared to compare each row
    // alone.
    hooks.monitor.clear();
    Decode(content);
    EXPECT_EQ(hooks.monitor, "file: x.csv\r\n" + lines) << content;
  }
}

// Chunks of a few bytes split every line, CR LF and key somewhere: the calls stay those of one
// chunk holding the whole export.
TEST_F(SatnogsDecode, AnyChunkSizeGivesTheSameCalls) {
  const std::string station = "||Station_1042-JO62";
  const std::string contents[] = {
      "timestamp,frame\r\n" + Line(1) + "\r\n" + Line(2) + "\r\n",
      Line(1) + station + "\r\n" + Line(1) + "\r\n" + Line(2) + "\r\n" + Line(2) + station,
      "h\n" + Line(1) + "\n" + Line(1) + "\n" + Line(3) + "\n",
      "h\r\n" + Line(1) + "\n" + Line(2) + "\r\n" + Line(4),
      "h\r\n\r\n\r\n",
      "",
  };
  // Each content is read once whole as the reference, then in chunks of 1, 2, 3, 7 and 50 bytes.
  // Each read has its own state, so nothing carries over between reads.
  for (const std::string& content : contents) {
    RecordingHooks whole;
    SessionState whole_state;
    FrameState whole_frame;
    SatnogsCsvRead(whole_state, whole_frame, whole, "x.csv", content);
    for (std::size_t chunk : {1, 2, 3, 7, 50}) {
      RecordingHooks pieces;
      SessionState pieces_state;
      FrameState pieces_frame;
      SatnogsCsvRead(pieces_state, pieces_frame, pieces, "x.csv", content, chunk);
      // Both the hook calls and the last frame bytes must match the whole read.
      EXPECT_EQ(pieces.calls, whole.calls) << content << " in chunks of " << chunk;
      EXPECT_EQ(pieces_frame.bytes, whole_frame.bytes) << content << " in chunks of " << chunk;
    }
  }
}

// An export of `lines` lines of distinct frames, CR LF ended.
std::string Export(int lines) {
  // `lines` counts the header, so Export(3) holds two frames. Every line ends in CR LF, which
  // makes the separator count equal `lines`.
  std::string text = "timestamp|frame\r\n";
  for (int n = 1; n < lines; ++n) text += Line(n) + "||Station_1042-JO62\r\n";
  return text;
}

// The command's load (files never written, a failing file told and the next one read): an export
// that fails while it is counted reads as empty; one that fails while it is decoded keeps the
// records of its last lines, read first.
TEST(SatnogsReadFailure, TheFailureIsToldAndTheLoadGoesOn) {
  // 5000 separators, so a fully counted read shows 5000 in the monitor.
  const std::string big = Export(5000);  // two chunks and more
  ASSERT_GT(big.size(), 2 * kLineChunkSize);
  // The lines that begin in the last chunk but the empty last line and the first of them, whose
  // line before is cut by the chunk's start.
  const auto last_chunk =
      static_cast<int>(std::count(big.end() - kLineChunkSize, big.end(), '\n')) - 2;
  struct Case {
    const char* name;
    std::size_t bad_at;
    int reads;
    bool counted;  // the monitor shows its lines
    int records;   // records of the failing export
  };
  // In the first case the read holding the middle byte fails while lines are counted, so nothing
  // is decoded. In the second the bad offset lies past the end, so only the read limit ends the
  // input.
  const Case cases[] = {
      {"a bad byte met while counting", big.size() / 2, 1 << 30, false, 0},
      // One read finds the separator, three count, the last chunk decodes, the next fails.
      {"the disk fails while decoding", big.size(), 5, true, last_chunk},
  };
  for (const Case& c : cases) {
    SessionState state;
    RecordingHooks hooks;
    // Keep skips the line-end rewrite, and the open hook hands in readers for both paths, so no
    // file on disk is touched.
    LoadOptions keep;
    keep.line_ends = LineEnds::Keep;
    keep.open = [&](const std::filesystem::path& path) {
      // good.csv serves two frames, so after the failure the record count grows by 2.
      if (path == "good.csv") return OpenedInput{std::make_unique<OwnedByteReader>(Export(3)), {}};
      return OpenedInput{std::make_unique<testing::BadSectorReader>(big, c.bad_at, c.reads), {}};
    };
    FileLoad load(state, hooks, {{"bad.csv", InputKind::Satnogs}, {"good.csv", InputKind::Satnogs}},
                  keep);
    std::vector<std::string> failures;
    std::vector<int> records;
    // Counts are taken at the failing step and at the final done step.
    LoadRun(load, [&](const LoadStep& step) {
      if (step.failure)
        failures.push_back(step.failure->path.string() + ": " + step.failure->reason);
      if (step.done || step.failure) records.push_back(state.records.Count());
    });
    // The reason is the reader's own text, and good.csv is still read after bad.csv fails.
    EXPECT_EQ(failures, std::vector<std::string>{"bad.csv: Input/output error"}) << c.name;
    EXPECT_EQ(records, (std::vector<int>{c.records, c.records + 2})) << c.name;
    // A failure while counting shows -1, as for an empty file. A failure while decoding comes
    // after both real counts are shown.
    const std::string counts = c.counted
                                   ? "records from SatNOGS: 5000\r\nafter removing duplicates: 5000"
                                   : "records from SatNOGS: -1\r\nafter removing duplicates: -1";
    EXPECT_NE(hooks.monitor.find("file: bad.csv\r\n" + counts), std::string::npos) << c.name;
  }
}

class SatnogsFiles : public ::testing::Test {
 protected:
  // Reads the exports as "Open SatNOGS CSV" does with the files chosen, to the end; the steps of
  // the load.
  std::vector<LoadStep> Open(const std::vector<std::string>& paths) {
    // OpenCommandReset clears the session first, so opening the same file again does not add to
    // the earlier records.
    OpenCommandReset(state, hooks);
    std::vector<LoadInput> inputs;
    for (const std::string& path : paths) inputs.push_back({path, InputKind::Satnogs});
    // Default options, unlike LineEnds::Keep, rewrite a bare LF export in place before reading it.
    FileLoad load(state, hooks, std::move(inputs));
    std::vector<LoadStep> steps;
    LoadRun(load, [&](const LoadStep& step) { steps.push_back(step); });
    return steps;
  }
  TempFolder dir;
  SessionState state;
  RecordingHooks hooks;
};

TEST_F(SatnogsFiles, BareLineFeedsAreRewrittenOnceThenRead) {
  const std::string bare = "h\n" + Line(1) + "\n" + Line(2) + "\n";
  const std::string path = dir.Write("pass.csv", bare);
  // An unusual mode, checked afterwards to have survived the rewrite.
  std::filesystem::permissions(path, std::filesystem::perms(0640));
  Open({path});
  const std::string converted = "h\r\n" + Line(1) + "\r\n" + Line(2) + "\r\n";
  EXPECT_EQ(TempFolder::Read(path), converted);
  EXPECT_EQ(state.records.Count(), 2);
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));

  // The second open finds CR LF already and reads without writing. The folder still holds only
  // pass.csv, with no leftover file.
  Open({path});
  EXPECT_EQ(TempFolder::Read(path), converted);
  EXPECT_EQ(state.records.Count(), 2);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    ++files;
    EXPECT_EQ(entry.path().filename(), "pass.csv");
  }
  EXPECT_EQ(files, 1);
}

// The export is converted a chunk at a time: lines and CR LF cut at a chunk's end come out whole.
TEST_F(SatnogsFiles, ALargeExportIsRewrittenWhole) {
  std::string crlf = Export(6000);
  ASSERT_GT(crlf.size(), 2 * kLineChunkSize);
  std::string bare = crlf;
  // Removing every CR turns the CR LF export into a bare LF one with the same lines.
  std::erase(bare, '\r');
  const std::string path = dir.Write("pass.csv", bare);
  Open({path});
  // Using == inside EXPECT_TRUE keeps a mismatch from printing both large texts.
  EXPECT_TRUE(TempFolder::Read(path) == crlf);
  // 5999 frame lines; the header makes no record.
  EXPECT_EQ(state.records.Count(), 5999);
  EXPECT_EQ(state.records.Slot(1).values[1], 5999);  // the last line comes first
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

// Searched, converted and counted a chunk or so a step, so that the window answers between them;
// a load ended part way leaves the export as it was, with nothing beside it.
TEST_F(SatnogsFiles, ALargeExportIsRewrittenAndCountedInSteps) {
  std::string bare = Export(12000);  // five chunks and more
  std::erase(bare, '\r');
  const std::string path = dir.Write("pass.csv", bare);
  // Steps a fresh load until the first monitor line appears or at_most steps are taken, and
  // returns the steps used.
  const auto steps_until_shown = [&](int at_most) {
    FileLoad load(state, hooks, {{path, InputKind::Satnogs}});
    int steps = 0;
    for (; steps < at_most && hooks.Calls("MonitorAppend").empty(); ++steps) load.Step();
    return steps;
  };
  // The file is searched, then converted, a chunk a step; nothing shows until it is converted.
  const int steps = steps_until_shown(1000);
  // At least one search step and one conversion step per chunk.
  EXPECT_GE(steps, 2 * static_cast<int>(bare.size() / kLineChunkSize)) << steps;
  EXPECT_TRUE(TempFolder::Read(path) == Export(12000));

  // Ended before its last chunk (the step before the one that shows the file), the rewrite
  // leaves the export as it was, nothing beside it.
  dir.Write("pass.csv", bare);
  hooks.calls.clear();
  // Stopped two steps short, the load never shows the file. The file stays bare, with nothing left
  // beside it.
  EXPECT_EQ(steps_until_shown(steps - 2), steps - 2);
  EXPECT_TRUE(TempFolder::Read(path) == bare);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

  // Counted, then decoded, some lines a step.
  EXPECT_GE(Open({path}).size(), static_cast<std::size_t>(12000 / 2048));
  EXPECT_EQ(state.records.Count(), 11999);
}

TEST_F(SatnogsFiles, AFileWithOneCrLfIsNotWritten) {
  const std::string mixed = "h\r\n" + Line(1) + "\n" + Line(2) + "\r\n";
  const std::string path = dir.Write("mixed.csv", mixed);
  Open({path});
  // One CR LF in the text makes CR LF the separator, so no rewrite happens and the bare LF stays
  // inside a line.
  EXPECT_EQ(TempFolder::Read(path), mixed);
  EXPECT_EQ(state.records.Count(), 0);  // one line holding a bare LF: no 35-byte frame
}

TEST_F(SatnogsFiles, FilesInListOrderAndAMissingOneReadsAsEmpty) {
  dir.Write("b.csv", "h\r\n" + Line(2) + "\r\n" + Line(3) + "\r\n");
  dir.Write("A.csv", "h\r\n" + Line(1) + "\r\n");
  // A missing file between two others is reported as frameless, not as a failure, and the load
  // goes on.
  const std::vector<LoadStep> steps =
      Open({dir.File("A.csv"), dir.File("a_missing.csv"), dir.File("b.csv")});
  std::vector<std::string> frameless;
  for (const LoadStep& step : steps) {
    if (step.frameless) frameless.push_back(step.frameless->path);
  }
  EXPECT_EQ(frameless, std::vector<std::string>{dir.File("a_missing.csv")});
  // Each file, the missing one included, is announced in list order.
  EXPECT_EQ(hooks.Calls("StatusSet"),
            (std::vector<std::string>{"StatusSet " + dir.File("A.csv"),
                                      "StatusSet " + dir.File("a_missing.csv"),
                                      "StatusSet " + dir.File("b.csv")}));
  ASSERT_EQ(state.records.Count(), 3);
  // Records follow file order, with each file's lines last first: A's 1, then b's 3 and 2.
  EXPECT_EQ(state.records.Slot(1).values[1], 1);
  EXPECT_EQ(state.records.Slot(2).values[1], 3);
  EXPECT_EQ(state.records.Slot(3).values[1], 2);
  // The current file ends as the last one read.
  EXPECT_EQ(state.current_file_path, dir.File("b.csv"));
  // Reading a missing file does not create it.
  EXPECT_FALSE(std::filesystem::exists(dir.File("a_missing.csv")));
}

TEST_F(SatnogsFiles, AnUnreadableFileEndsTheCommand) {
  // A folder stands under a file name, so opening it fails.
  std::filesystem::create_directory(dir.File("a.csv"));
  dir.Write("b.csv", "h\r\n" + Line(1) + "\r\n");
  const std::vector<LoadStep> steps = Open({dir.File("a.csv"), dir.File("b.csv")});
  // The load stops at a.csv, so b.csv is never announced or read.
  EXPECT_EQ(hooks.Calls("StatusSet"), std::vector<std::string>{"StatusSet " + dir.File("a.csv")});
  ASSERT_EQ(steps.size(), 1u);
  ASSERT_TRUE(steps[0].failure);
  EXPECT_EQ(steps[0].failure->path, dir.File("a.csv"));
  EXPECT_EQ(steps[0].failure->reason, "Is a directory");
  EXPECT_FALSE(steps[0].failure->rewrite);
  EXPECT_TRUE(steps[0].failure->load_stopped);
  EXPECT_TRUE(steps[0].done);
  EXPECT_TRUE(hooks.Calls("MonitorAppend").empty());
  EXPECT_EQ(state.records.Count(), 0);
  // Normalizing a folder gives no input and the system's reason. A missing path gives an empty
  // input and no failure, which is why a missing export reads as empty.
  const NormalizedCsv unreadable = SatnogsCsvNormalize(dir.File("a.csv"));
  EXPECT_FALSE(unreadable.input);
  EXPECT_EQ(unreadable.failure, "Is a directory");
  const NormalizedCsv missing = SatnogsCsvNormalize(dir.File("none.csv"));
  ASSERT_TRUE(missing.input);
  EXPECT_EQ(missing.input->Size(), 0);
  EXPECT_EQ(missing.failure, "");
}

TEST_F(SatnogsFiles, ALinkStaysALinkAndTheFileItNamesIsRewritten) {
  std::filesystem::create_directory(dir.File("store"));
  const std::string target = dir.Write("store/pass.csv", Line(1) + "\n" + Line(2) + "\n");
  std::filesystem::permissions(target, std::filesystem::perms(0604));
  const std::string link = dir.File("pass.csv");
  // A relative link target, resolved from the link's own folder.
  std::filesystem::create_symlink("store/pass.csv", link);
  Open({link});
  // The rewrite goes through the link to store/pass.csv, keeping the link, the target's mode, and
  // no extra file in store.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(TempFolder::Read(target), Line(1) + "\r\n" + Line(2) + "\r\n");
  EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0604));
  EXPECT_EQ(state.records.Count(), 2);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("store")), {}), 1);
}

TEST_F(SatnogsFiles, AFileNamedLikeTheTemporaryFileIsLeftAlone) {
  const std::string path = dir.Write("pass.csv", Line(1) + "\n");
  // A file named like the temporary copy of pass.csv, which the rewrite must leave as it is.
  const std::string other = dir.Write(".pass.csv.crlf-0", "the user's own");
  Open({path});
  EXPECT_EQ(TempFolder::Read(path), Line(1) + "\r\n");
  EXPECT_EQ(TempFolder::Read(other), "the user's own");
}

// A writable export in a folder the user may not write to is rewritten in place. Run as an
// unprivileged user, since the super-user may write to any folder.
TEST_F(SatnogsFiles, AWritableFileInAReadOnlyFolderIsRewrittenInPlace) {
  namespace fs = std::filesystem;
  const std::string path = dir.Write("pass.csv", "h\n" + Line(1) + "\n" + Line(2) + "\n");
  fs::permissions(path, fs::perms(0666));
  // With the folder read-only, no new file can be made beside the export, so the rewrite has to
  // work within the file itself.
  fs::permissions(dir.Path(), fs::perms(0555));
  const int records = testing::RunUnprivileged([&] {
    Open({path});
    return state.records.Count();
  });
  // Permissions are restored before any skip so that the temporary folder can be removed.
  fs::permissions(dir.Path(), fs::perms(0755));
  // RunUnprivileged gives a negative value when it has no user to run as.
  if (records < 0) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_EQ(records, 2);
  EXPECT_EQ(TempFolder::Read(path), "h\r\n" + Line(1) + "\r\n" + Line(2) + "\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), {}), 1);
}

// Its folder would let a new file be renamed over it, but the file is not the user's to write.
TEST_F(SatnogsFiles, AFileTheUserMayNotWriteIsNeitherRewrittenNorRead) {
  namespace fs = std::filesystem;
  const std::string bare = "h\n" + Line(1) + "\n";
  const std::string path = dir.Write("pass.csv", bare);
  // The export is read-only while the folder is open to all, so a renamed copy could replace it;
  // normalizing has to refuse instead.
  fs::permissions(path, fs::perms(0444));
  fs::permissions(dir.Path(), fs::perms(0777));
  const int refused = testing::RunUnprivileged([&] {
    const NormalizedCsv normalized = SatnogsCsvNormalize(path);
    // The outcome crosses back as an int: 0 when refused with Permission denied.
    return !normalized.input && normalized.failure == "Permission denied" ? 0 : 1;
  });
  fs::permissions(dir.Path(), fs::perms(0755));
  if (refused < 0) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(TempFolder::Read(path), bare);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), {}), 1);
}

TEST_F(SatnogsFiles, TheCommandReadsWithoutWriting) {
  const std::string bare = "h\n" + Line(1) + "\n" + Line(2) + "\n";
  const std::string path = dir.Write("pass.csv", bare);
  LoadOptions keep;
  // With Keep, a bare LF export is read as it stands, giving the same two records.
  keep.line_ends = LineEnds::Keep;
  FileLoad load(state, hooks,
                {{path, InputKind::Satnogs}, {dir.File("none.csv"), InputKind::Satnogs}}, keep);
  std::vector<std::string> failures;
  LoadRun(load, [&](const LoadStep& step) {
    if (step.failure) failures.push_back(step.failure->path.string() + ": " + step.failure->reason);
  });
  // With Keep, a missing file is reported as a failure, unlike the default load, where it reads as
  // empty.
  EXPECT_EQ(failures,
            std::vector<std::string>{dir.File("none.csv") + ": No such file or directory"});
  EXPECT_EQ(TempFolder::Read(path), bare);
  EXPECT_EQ(state.records.Count(), 2);
  // Both paths are kept as inputs, the missing one too.
  EXPECT_EQ(state.input_paths, (std::vector<std::filesystem::path>{path, dir.File("none.csv")}));
  // The missing file still gets its monitor block with -1 counts.
  EXPECT_NE(hooks.monitor.find("file: " + dir.File("none.csv") +
                               "\r\nrecords from SatNOGS: -1\r\nafter removing duplicates: -1"),
            std::string::npos);
}

}  // namespace
}  // namespace zavaz3
