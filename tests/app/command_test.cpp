// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command/Command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <sstream>

#include "core/FieldReaders.h"
#include "core/TelemetryDecoder.h"
#include "image/ImageBlocks.h"
#include "output/Exports.h"
#include "output/OutputFile.h"
#include "sources/FileLoad.h"
#include "sources/Kiss.h"
#include "sources/Satnogs.h"
#include "support/BrokenPipe.h"
#include "support/FailingReader.h"
#include "support/Hex.h"
#include "support/ProgramPath.h"
#include "support/RecordingHooks.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

namespace zavaz3 {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::FailingReader;
using testing::HexOf;
using testing::RecordingHooks;
using testing::RunUnprivileged;
using testing::TempFolder;
using testing::Text;

// 35 telemetry bytes of the spacecraft: battery byte 176 (3.52 V), counter in the last byte of
// bytes 4..6.
std::string Telemetry(int mission_counter) {
  // The buffer holds two hex digits and the terminator, so the counter must lie in 0..255; 0x20
  // prints as "20" and becomes the last of the three bytes "00 00 20".
  char counter[3];
  std::snprintf(counter, sizeof counter, "%02X", mission_counter);
  return std::string("00 0000 0000") + counter +
         " 564930 56455A 5A4156 415A33 0001 0000 B0 14 19 2D A5 3C 0010 07D1 FFF0 01";
}

// A capture: numeric timestamp 2022-08-22 12:00:00, two telemetry frames, an image block of
// store 1 block 0 and one of store 2 block 7; the store code 0xC0 and a FEND in the data are
// escaped.
std::string Capture(int first_counter) {
  // Each capture is 11 bytes of timestamp frame, then two frames of 38 bytes each: FEND, a zero
  // byte, 35 telemetry bytes and FEND. The counters are first_counter and first_counter + 1.
  std::string hex = "C0 09 00 00 01 82 C5 6C 86 00 C0";
  hex += " C0 00 " + Telemetry(first_counter) + " C0";
  hex += " C0 00 " + Telemetry(first_counter + 1) + " C0";
  // The 48 digits '1' make 24 data bytes of 0x11 after the four leading image bytes.
  hex += " C0 00 00 DBDC 00 00 00 02 15 FFD8FFE0" + std::string(48, '1') + " C0";
  // The 54 digits '7' make 27 data bytes of 0x77.
  hex += " C0 00 00 C1 07 00 00 02 15 DBDC" + std::string(54, '7') + " C0";
  // The spaced hex text is turned into raw bytes, and then into the string that the tests write as
  // a capture file.
  return Text(Bytes(hex));
}

// The exit status and the text the command wrote to its output and error streams.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Runs the command with `out` as its standard output.
Outcome Zavaz3To(std::ostream& out, const std::vector<std::string>& args) {
  // The caller owns `out` and reads it itself, so `Outcome::out` stays empty here; the decimal
  // separator is fixed to '.'.
  std::ostringstream err;
  CommandIo io{out, err, '.'};
  const int status = RunCommand(args, io);
  return {status, "", err.str()};
}

// Runs the command with both streams captured, so tests can compare stdout text against files or
// reference output.
Outcome Zavaz3(std::vector<std::string> args, char decimal_separator = '.') {
  std::ostringstream out;
  std::ostringstream err;
  CommandIo io{out, err, decimal_separator};
  const int status = RunCommand(args, io);
  return {status, out.str(), err.str()};
}

// The captures read as the window reads them.
void KissRead(SessionState& state, RecordingHooks& hooks, const std::vector<std::string>& paths) {
  // The inputs keep the order given; unlike the command, this helper does not sort them, so
  // callers pass the order they expect the command to use.
  std::vector<LoadInput> inputs;
  for (const std::string& path : paths) inputs.push_back({path, InputKind::Kiss});
  FileLoad load(state, hooks, std::move(inputs));
  LoadRun(load);
}

// The reference CSV covers every record held, written the way the command is expected to write it.
std::string CsvOf(const SessionState& state, char decimal_separator = '.') {
  std::ostringstream csv;
  CsvWrite(csv, state.records, state.records.Count(), decimal_separator);
  return csv.str();
}

// Each test gets a fresh TempFolder, so outputs from one test never meet another's.
class CommandTest : public ::testing::Test {
 protected:
  TempFolder folder;
  std::string Out(std::string_view name) const { return folder.File(name); }

  // Runs the command in the folder, where relative paths then lead.
  Outcome Zavaz3InFolder(const std::vector<std::string>& args) {
    // The old working folder is restored after the run, so later code sees the same current path
    // as before.
    const fs::path before = fs::current_path();
    fs::current_path(folder.Path());
    const Outcome run = Zavaz3(args);
    fs::current_path(before);
    return run;
  }

  // Only the top-level file names, without paths; tests compare these sets to show that a run made
  // no stray files.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
};

// The inputs are passed as b then A, but the command reads A.kss first because it sorts the names
// without regard to case; the reference load below is therefore given {a, b} explicitly, and
// Slot(1) and Slot(3) then carry counters 0x10 and 0x20, the first record of each capture.
TEST_F(CommandTest, KissGivesWhatTheOperationsGiveForTheSortedFiles) {
  const std::string b = folder.Write("b.kss", Capture(0x20));
  const std::string a = folder.Write("A.kss", Capture(0x10));
  const Outcome run = Zavaz3({"kiss", "--csv", Out("out.csv"), "--monitor", Out("monitor.txt"),
                              "--blockmap", Out("map.txt"), "--image", Out("picture.jpg"), b, a});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");

  SessionState state;
  // The reference load gets a picture path of its own, so it does not touch the command's
  // picture.jpg.
  state.picture_path = Out("expected.jpg");
  RecordingHooks hooks;
  KissRead(state, hooks, {a, b});  // A before b: letters compare without case
  EXPECT_EQ(TempFolder::Read(Out("out.csv")), CsvOf(state));
  EXPECT_EQ(TempFolder::Read(Out("monitor.txt")), hooks.monitor);
  // The command ends the block map with CRLF, which the map text itself lacks.
  EXPECT_EQ(TempFolder::Read(Out("map.txt")), hooks.block_map + "\r\n");
  EXPECT_EQ(TempFolder::Read(Out("picture.jpg")), Text(PictureBytes(state.image_blocks)));

  ASSERT_EQ(state.records.Count(), 4);
  EXPECT_EQ(state.records.Slot(1).values[1], 0x10);  // from A.kss
  EXPECT_EQ(state.records.Slot(3).values[1], 0x20);
  EXPECT_EQ(hooks.block_map.substr(0, 4), "*(1)");
}

// The map names the blocks of every file read, whichever file came last, also one that could not
// be read, and every block of the picture when none came.
TEST_F(CommandTest, TheBlockMapHoldsTheBlocksOfEveryFile) {
  // The first case pairs a readable capture with a missing file; the second names only the missing
  // file. In both, status is 1, yet the map is still written.
  const std::string a = folder.Write("a.kss", Capture(1));
  SessionState state;
  state.picture_path.clear();
  RecordingHooks hooks;
  KissRead(state, hooks, {a});
  const struct {
    std::vector<std::string> files;
    std::string map;
  } cases[] = {
      {{a, Out("z-missing.kss")}, BlockMapText(state.image_blocks)},
      {{Out("z-missing.kss")}, BlockMapText(ImageBlockStore{})},
  };
  for (const auto& c : cases) {
    // The case is traced by its file count, 2 or 1, which tells the two cases apart.
    SCOPED_TRACE(c.files.size());
    std::vector<std::string> args{"kiss", "--blockmap", Out("map.txt")};
    args.insert(args.end(), c.files.begin(), c.files.end());
    EXPECT_EQ(Zavaz3(args).status, 1);
    EXPECT_EQ(TempFolder::Read(Out("map.txt")), c.map + "\r\n");
  }
  EXPECT_EQ(BlockMapText(state.image_blocks).substr(0, 4), "*(1)");
  // A map from an empty store starts "(0)(1)", while a store holding block 0 of store 1 starts
  // "*(1)".
  EXPECT_EQ(BlockMapText(ImageBlockStore{}).substr(0, 6), "(0)(1)");
}

TEST_F(CommandTest, RelativePathsAreReadFromTheCurrentFolderAndThePictureOnlyWhenAsked) {
  folder.Write("z.kss", Capture(1));
  const Outcome run = Zavaz3InFolder({"kiss", "--csv", "out.csv", "z.kss"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The first record follows the CRLF that ends the header and begins with the capture's
  // timestamp.
  EXPECT_NE(TempFolder::Read(Out("out.csv")).find("\r\n2022-08-22 12:00:00;0;1;"),
            std::string::npos);
  EXPECT_EQ(Names(), (std::set<std::string>{"z.kss", "out.csv"}));  // no picture unasked

  ASSERT_EQ(Zavaz3InFolder({"kiss", "--image", "z.jpg", "z.kss"}).status, 0);
  // The picture always has kPictureBytes bytes, although the capture held only two image blocks.
  EXPECT_EQ(TempFolder::Read(Out("z.jpg")).size(), std::size_t(kPictureBytes));
}

TEST_F(CommandTest, MonitorDashGoesToStandardOutput) {
  const std::string a = folder.Write("a.kss", Capture(1));
  const Outcome run = Zavaz3({"kiss", "--monitor", "-", "--image", Out("p.jpg"), a});
  ASSERT_EQ(run.status, 0) << run.err;
  SessionState state;
  state.picture_path = Out("q.jpg");
  RecordingHooks hooks;
  KissRead(state, hooks, {a});
  EXPECT_EQ(run.out, hooks.monitor);
  // Each monitor line begins with the record's timestamp and " | ".
  EXPECT_EQ(run.out.substr(0, 22), "2022-08-22 12:00:00 | ");
}

TEST_F(CommandTest, DashSendsAnyOutputToStandardOutput) {
  folder.Write("a.kss", Capture(1));
  // The same output name "file" is reused on each pass, so each pass overwrites the last one's
  // output before it is compared.
  for (const std::string option : {"--csv", "--monitor", "--image", "--blockmap"}) {
    SCOPED_TRACE(option);
    const Outcome to_file = Zavaz3InFolder({"kiss", option, "file", "a.kss"});
    const Outcome to_dash = Zavaz3InFolder({"kiss", option, "-", "a.kss"});
    ASSERT_EQ(to_dash.status, 0) << to_dash.err;
    EXPECT_EQ(to_dash.out, TempFolder::Read(Out("file")));
    EXPECT_EQ(to_dash.out.empty(), false);
    EXPECT_EQ(to_dash.err, "");
    // A dash never creates a file named "-".
    EXPECT_FALSE(fs::exists(Out("-")));
  }
}

// The three names reach one file: one by a different spelling and one through a symlink. Sameness
// is therefore judged by the file, not by the path text. The first name is read, and each later
// name gets a notice on the error stream.
TEST_F(CommandTest, AFileNamedTwiceIsReadOnce) {
  folder.Write("a.kss", Capture(1));
  fs::create_symlink("a.kss", Out("link.kss"));
  const Outcome run = Zavaz3InFolder({"kiss", "--csv", "-", "a.kss", "./a.kss", "link.kss"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "zavaz3: ./a.kss is the same file as a.kss; read once\n"
            "zavaz3: link.kss is the same file as a.kss; read once\n");
  // One read of a two-frame capture gives header + 2 record lines = 3 newlines.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3);  // header and two records
}

TEST_F(CommandTest, CsvUsesTheDecimalSeparatorPassedIn) {
  const std::string a = folder.Write("a.kss", Capture(1));
  ASSERT_EQ(Zavaz3({"kiss", "--csv", Out("c.csv"), "--image", Out("p.jpg"), a}, ',').status, 0);
  // With ',' the 3.52 V battery value is written "3,52", still between ';' field separators.
  EXPECT_NE(TempFolder::Read(Out("c.csv")).find(";3,52;"), std::string::npos);
}

// Each telemetry byte is written as hex with no spaces, then placed between the time and the
// station fields, which are split by '|'.
std::string SatnogsLine(std::string_view time, int counter) {
  std::string hex;
  for (std::uint8_t b : Bytes(Telemetry(counter))) hex += HexOf(b);
  return std::string(time) + "|" + hex + "||Station_1-JO62";
}

// The lines end in bare LF and run newest first, with one line repeated. The file must come out
// byte for byte unchanged, while the reference reads the same content straight from memory.
TEST_F(CommandTest, SatnogsReadsABareLfExportAsConvertedAndLeavesItAlone) {
  const std::string content =
      SatnogsLine("2024-03-10 09:53:09", 4) + "\n" + SatnogsLine("2024-03-10 09:53:06", 3) + "\n" +
      SatnogsLine("2024-03-10 09:53:06", 3) + "\n" + SatnogsLine("2024-03-10 09:53:03", 2) + "\n";
  const std::string path = folder.Write("pass.csv", content);
  const Outcome run = Zavaz3({"satnogs", "--csv", Out("out.csv"), "--monitor", Out("m.txt"), path});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(TempFolder::Read(path), content);

  SessionState state;
  RecordingHooks hooks;
  FrameState frame;
  SatnogsCsvRead(state, frame, hooks, path, content);
  EXPECT_EQ(TempFolder::Read(Out("out.csv")), CsvOf(state));
  EXPECT_EQ(TempFolder::Read(Out("m.txt")), hooks.monitor);
  // The duplicate gives one record, the oldest line comes first.
  ASSERT_EQ(state.records.Count(), 3);
  // Slot(1) holds the oldest line, 09:53:03, although the file listed it last.
  EXPECT_EQ(state.records.Slot(1).timestamp, "2024-03-10 09:53:03");
  EXPECT_NE(hooks.monitor.find("after removing duplicates: 3\r\n"), std::string::npos);
}

// Each file starts with a header line "x" and uses CRLF. "Early.csv" sorts before "late.csv"
// without regard to case, so its 2024-03-10 record comes first even though it is passed second.
TEST_F(CommandTest, SatnogsFilesFollowEachOtherInSortedOrder) {
  const std::string late =
      folder.Write("late.csv", "x\r\n" + SatnogsLine("2024-03-11 00:00:00", 9) + "\r\n");
  const std::string early =
      folder.Write("Early.csv", "x\r\n" + SatnogsLine("2024-03-10 00:00:00", 8) + "\r\n");
  ASSERT_EQ(Zavaz3({"satnogs", "--csv", Out("out.csv"), late, early}).status, 0);
  const std::string csv = TempFolder::Read(Out("out.csv"));
  EXPECT_LT(csv.find("2024-03-10"), csv.find("2024-03-11"));
}

// A missing file and a directory each give status 1, with the system's reason. An empty file gives
// status 0 and no message, because it is readable and only yields no frames.
TEST_F(CommandTest, UnreadableInputsAreNamedAndTheOthersStillDecoded) {
  const std::string good = folder.Write("good.kss", Capture(1));
  const std::string empty = folder.Write("empty.kss", "");
  fs::create_directory(Out("folder.kss"));
  struct Case {
    std::string file;
    int status;
    std::string reason;
  };
  const Case cases[] = {
      {Out("missing.kss"), 1, "No such file or directory"},
      {Out("folder.kss"), 1, "Is a directory"},
      {empty, 0, ""},
  };
  for (const Case& c : cases) {
    for (const std::string subcommand : {"kiss", "satnogs"}) {
      SCOPED_TRACE(subcommand + " " + c.file);
      // The CSV is removed before each run, so reading it afterwards proves this run wrote it.
      fs::remove(Out("out.csv"));
      std::vector<std::string> args{subcommand, "--csv", Out("out.csv"), c.file, good};
      if (subcommand == "kiss") args.insert(args.end(), {"--image", Out("p.jpg")});
      const Outcome run = Zavaz3(args);
      EXPECT_EQ(run.status, c.status);
      if (c.status == 0) {
        EXPECT_EQ(run.err, "");
      } else {
        EXPECT_EQ(run.err, "zavaz3: cannot read " + c.file + ": " + c.reason + "\n");
      }
      // The good capture gives two records through the KISS road; as an export it gives none,
      // but the CSV is written either way.
      const std::string csv = TempFolder::Read(Out("out.csv"));
      EXPECT_EQ(csv.substr(0, 5), "time;");
      if (subcommand == "kiss") {
        // The KISS road gives header + 2 records = 3 newlines, whatever happened to the first
        // input.
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3);
      }
    }
  }
}

// 11 bytes of timestamp frame plus 38 bytes of first telemetry frame make 49 bytes. The reader's
// failure after 60 bytes therefore falls inside the second telemetry frame, leaving one record
// from the bad file.
TEST_F(CommandTest, AnInputFailingPartWayIsNamedAndGivesStatusOne) {
  const std::string bad = folder.Write("bad.kss", Capture(1));
  const std::string good = folder.Write("good.kss", Capture(7));
  std::ostringstream out;
  std::ostringstream err;
  CommandIo io{out, err, '.'};
  io.open_input = [&](const fs::path& path) {
    // Only the bad path is replaced; every other path opens the usual way.
    if (path != bad) return FileInputOpen(path);
    // The timestamp frame and the first telemetry frame arrive; then the disk fails.
    return OpenedInput{std::make_unique<FailingReader>(Capture(1), 60), {}};
  };
  const int status = RunCommand({"kiss", "--csv", Out("out.csv"), bad, good}, io);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err.str(), "zavaz3: cannot read " + bad + ": Input/output error\n");
  const std::string csv = TempFolder::Read(Out("out.csv"));
  // The failure stops only that input; the next file is still decoded, and the run ends with
  // status 1.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 1 + 2);  // header, bad's first, good's
}

// Frames past the record limit are told once a run, whichever file they come in.
TEST_F(CommandTest, TheRecordLimitIsToldOnce) {
  const std::string frame = Text(Bytes("C0 00 " + Telemetry(1) + " C0"));
  std::string half;
  // Each of a and b holds kMaxRecords / 2 + 1 frames, so together they pass the limit inside b; c
  // adds one more frame past it. With a limit of 10, a and b hold 6 frames each, 12 in all. The
  // message must still appear once.
  for (int n = 0; n < RecordStore::kMaxRecords / 2 + 1; ++n) half += frame;
  const std::string a = folder.Write("a.kss", half);
  const std::string b = folder.Write("b.kss", half);
  const std::string c = folder.Write("c.kss", frame);
  const Outcome run = Zavaz3({"kiss", "--csv", Out("out.csv"), a, b, c});
  // Reaching the limit is reported but is not a failure: status stays 0.
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "zavaz3: " + std::string(kRecordLimitMessage) + "\n");
  const std::string csv = TempFolder::Read(Out("out.csv"));
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + RecordStore::kMaxRecords);
}

// Any record limit gives the outputs the window's operations give at that limit, for captures and
// exports alike; past the limit the command names the limit it reached.
TEST_F(CommandTest, MaxRecordsGivesWhatTheWindowGivesAtThatLimit) {
  // 40 frames more than the default limit, so the default case is cut short.
  const int frames = RecordStore::kMaxRecords + 40;
  std::string capture;
  std::string export_lines;
  for (int n = 0; n < frames; ++n) {
    // n % 150 keeps the counter within the two hex digits Telemetry accepts.
    capture += Text(Bytes("C0 00 " + Telemetry(n % 150) + " C0"));  // no FEND among them
    // The seconds count down as n rises. For example, second 3725 becomes 01:02:05 through the
    // hour, minute and second arithmetic below.
    const int second = frames - n;  // newest first, as the network exports them
    char time[32];
    std::snprintf(time, sizeof time, "2024-03-10 %02d:%02d:%02d", second / 3600 % 24,
                  second / 60 % 60, second % 60);
    // n % 200 also stays below 256; this counter sequence differs from the KISS one.
    export_lines += SatnogsLine(time, n % 200) + "\r\n";
  }
  const std::string kiss = folder.Write("k.kss", capture);
  const std::string satnogs = folder.Write("s.csv", export_lines);
  const struct {
    const char* kind;
    std::string path;
    std::vector<std::string> limit_args;
    int limit;
  } cases[] = {
      {"kiss", kiss, {}, RecordStore::kMaxRecords},
      {"kiss", kiss, {"--max-records", "5"}, 5},
      {"kiss", kiss, {"--max-records=all"}, RecordStore::kNoLimit},
      {"kiss", kiss, {"--max-records", "40000"}, 40000},
      {"satnogs", satnogs, {"--max-records", "7"}, 7},
      {"satnogs", satnogs, {"--max-records", "ALL"}, RecordStore::kNoLimit},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{c.kind, "--csv", Out("out.csv"), "--monitor", Out("m.txt")};
    args.insert(args.end(), c.limit_args.begin(), c.limit_args.end());
    args.push_back(c.path);
    const Outcome run = Zavaz3(args);
    ASSERT_EQ(run.status, 0) << run.err;

    SessionState state;
    // The reference load uses the same limit, so its CSV and monitor text are the command's
    // expected output.
    state.records.SetLimit(c.limit);
    RecordingHooks hooks;
    FileLoad load(state, hooks,
                  {{c.path, c.kind == std::string("kiss") ? InputKind::Kiss : InputKind::Satnogs}});
    LoadRun(load);
    EXPECT_EQ(state.records.Count(), std::min(c.limit, frames)) << c.kind << " " << c.limit;
    // EXPECT_TRUE on == keeps a mismatch from printing these large texts in full.
    EXPECT_TRUE(TempFolder::Read(Out("out.csv")) == CsvOf(state)) << c.kind << " " << c.limit;
    EXPECT_TRUE(TempFolder::Read(Out("m.txt")) == hooks.monitor) << c.kind << " " << c.limit;
    // The limit message, naming the limit, is expected only when the limit is below the number of
    // frames.
    EXPECT_EQ(run.err, c.limit < frames ? "zavaz3: " + RecordLimitMessage(c.limit) + "\n" : "");
  }
  EXPECT_EQ(RecordLimitMessage(5),
            "Record limit of 5 reached: further telemetry frames are not decoded");
}

TEST_F(CommandTest, AFileWithoutReadPermissionIsNamed) {
  const std::string locked = folder.Write("locked.kss", Capture(1));
  // With no permission bits, opening fails for any user except the super-user, hence the
  // unprivileged run.
  fs::permissions(locked, fs::perms::none);
  // As an ordinary user: the super-user reads anything.
  const int told = RunUnprivileged([&] {
    const Outcome run = Zavaz3({"kiss", locked});
    const bool named = run.err == "zavaz3: cannot read " + locked + ": Permission denied\n";
    // The lambda reports 0 only when both the status and the exact message match.
    return run.status == 1 && named ? 0 : 1;
  });
  EXPECT_EQ(told, 0);
}

TEST_F(CommandTest, OutputsThatCannotBeWrittenAreNamedWithTheReason) {
  const std::string a = folder.Write("a.kss", Capture(1));
  fs::create_directory(Out("sub"));
  // The targets are a missing parent folder, a device whose writes fail with no space, and an
  // existing directory; each output option is tried against each.
  const std::pair<std::string, std::string> cases[] = {
      {Out("no-such-folder/x"), "No such file or directory"},
      {"/dev/full", "No space left on device"},
      {Out("sub"), "Is a directory"},
  };
  for (const auto& [path, reason] : cases) {
    for (const std::string option : {"--csv", "--monitor", "--blockmap", "--image"}) {
      SCOPED_TRACE(option + " " + path);
      std::vector<std::string> args{"kiss", "--image", Out("p.jpg"), option, path, a};
      const Outcome run = Zavaz3(args);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "zavaz3: cannot write " + path + ": " + reason + "\n");
    }
  }
  // No option wrote anything into the directory.
  EXPECT_TRUE(fs::is_empty(Out("sub")));
}

TEST_F(CommandTest, OutputsThatNameOneFileAreAUsageError) {
  folder.Write("a.kss", Capture(1));
  folder.Write("x", "kept");
  fs::create_hard_link(Out("x"), Out("hard"));
  fs::create_symlink("x", Out("soft"));
  fs::create_symlink("new.csv", Out("dangling"));
  const std::set<std::string> before = Names();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The pairs are the same file by another spelling, a hard link, a symlink, a dangling symlink
  // next to its target name, two dashes and an output onto an input reached through a symlink. The
  // messages name the options in the order --csv, --monitor, --image, --blockmap, not in
  // command-line order, as the third and sixth cases show.
  const Case cases[] = {
      {{"kiss", "--csv", "x", "--monitor", "./x", "a.kss"},
       "--csv x and --monitor ./x name the same file"},
      {{"kiss", "--csv", "x", "--blockmap", "hard", "a.kss"},
       "--csv x and --blockmap hard name the same file"},
      {{"kiss", "--image", "soft", "--monitor", Out("x"), "a.kss"},
       "--monitor " + Out("x") + " and --image soft name the same file"},
      {{"satnogs", "--csv", "dangling", "--monitor", "new.csv", "a.kss"},
       "--csv dangling and --monitor new.csv name the same file"},
      {{"kiss", "--csv", "-", "--monitor", "-", "a.kss"},
       "--csv and --monitor both go to standard output, which takes one output at most"},
      {{"kiss", "--image=-", "--blockmap", "-", "a.kss"},
       "--image and --blockmap both go to standard output, which takes one output at most"},
      {{"kiss", "--csv", "soft", "x"}, "--csv soft is an input file, which is never written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Outcome run = Zavaz3InFolder(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "zavaz3: " + c.message + "\nTry 'zavaz3 --help'.\n");
  }
  // A usage error creates, removes and changes nothing: the folder's names and x's content are as
  // before.
  EXPECT_EQ(Names(), before);
  EXPECT_EQ(TempFolder::Read(Out("x")), "kept");
}

// A stream whose writes fail, as a full disk or a closed pipe make them fail.
class FailingStream : public std::ostream {
 public:
  // With no stream buffer, the standard stream sets badbit on every write, so any output fails
  // without a system reason.
  FailingStream() : std::ostream(nullptr) {}
};

// Each case is run twice. The failing stream gives the generic "write error", and the stream over
// the BrokenPipe file gives the system's "Broken pipe". --help and --version also count, because
// they write to standard output.
TEST_F(CommandTest, StandardOutputThatCannotBeWrittenGivesStatusOne) {
  const std::string a = folder.Write("a.kss", Capture(1));
  const testing::BrokenPipe pipe;
  ASSERT_NE(pipe.File(), nullptr);
  const std::vector<std::vector<std::string>> cases = {
      {"kiss", "--csv", "-", a},
      {"kiss", "--monitor", "-", a},
      {"kiss", "--image", "-", a},
      {"satnogs", "--csv", "-", a},
      {"--help"},
      {"--version"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    FailingStream failing;
    const Outcome run = Zavaz3To(failing, args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "zavaz3: cannot write standard output: write error\n");

    // A fresh buffer and stream are made for each case over the same pipe file.
    FileBuffer buffer(pipe.File());
    std::ostream pipe_without_reader(&buffer);
    const Outcome piped = Zavaz3To(pipe_without_reader, args);
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.err, "zavaz3: cannot write standard output: Broken pipe\n");
  }
}

// Status and error text of a real child process.
struct ProgramOutcome {
  int status;  // the exit status, or 128 + the signal that ended it
  std::string err;
};

// The program built beside this test, run with standard output on `out_fd` and SIGPIPE as a
// shell leaves it.
ProgramOutcome ProgramRun(const std::string& program, const std::vector<std::string>& args,
                          int out_fd) {
  // The child's standard error goes into this pipe, so the parent can collect the program's
  // messages.
  int err_pipe[2];
  if (::pipe(err_pipe) != 0) return {-1, "no pipe"};
  const pid_t child = ::fork();
  if (child == 0) {
    // The default SIGPIPE action is restored, so a write to a pipe without a reader would end the
    // program by signal. The test expects status 1 instead, so the program itself must handle the
    // broken pipe.
    std::signal(SIGPIPE, SIG_DFL);
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    ::close(err_pipe[0]);
    // execv takes non-const char pointers; the strings stay unchanged, and argv[0] is the program
    // path.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(err_pipe[1]);
  // The parent's copy of the write end is closed first, so read returns 0 once the child's copies
  // are gone.
  std::string err;
  char chunk[256];
  // The loop stops on end of file or on a read error.
  for (ssize_t n; (n = ::read(err_pipe[0], chunk, sizeof chunk)) > 0;) err.append(chunk, n);
  ::close(err_pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A death by signal gives 128 plus its number; for example, SIGPIPE (13) would give 141, not 1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), err};
}

TEST_F(CommandTest, TheProgramTellsAFullDiskOrAClosedPipeOnStandardOutput) {
  const std::string program = ProgramUnderTest();
  // The test is skipped, rather than failed, when the program is not built.
  if (!fs::exists(program)) GTEST_SKIP() << program << " is not built";
  const std::string a = folder.Write("a.kss", Capture(1));

  // Every write to /dev/full fails with "No space left on device". O_CLOEXEC closes this
  // descriptor at exec, leaving only its dup2 copy as the child's standard output.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  const ProgramOutcome help = ProgramRun(program, {"--help"}, full);
  const ProgramOutcome csv = ProgramRun(program, {"kiss", "--csv", "-", a}, full);
  ::close(full);
  EXPECT_EQ(help.status, 1);
  EXPECT_EQ(help.err, "zavaz3: cannot write standard output: No space left on device\n");
  EXPECT_EQ(csv.status, 1);
  EXPECT_EQ(csv.err, "zavaz3: cannot write standard output: No space left on device\n");

  int pipe_fds[2];
  // The read end is closed before the run, so the child's first write to standard output hits a
  // pipe with no reader.
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  ::close(pipe_fds[0]);
  const ProgramOutcome piped = ProgramRun(program, {"kiss", "--monitor", "-", a}, pipe_fds[1]);
  ::close(pipe_fds[1]);
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.err, "zavaz3: cannot write standard output: Broken pipe\n");
}

TEST_F(CommandTest, UsageErrorsWriteNothing) {
  const std::string a = folder.Write("a.kss", Capture(1));
  const std::string csv = Out("out.csv");
  // The cases are: no arguments, an unknown subcommand, no files, an option missing its value or
  // given an empty one, an unknown option, and image or block-map outputs given to satnogs. The
  // rest cover --max-records outside 1..100000000, not a number or missing its value, and outputs
  // that are also inputs.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"decode", a},
      {"kiss"},
      {"kiss", "--csv", csv},
      {"kiss", a, "--csv"},
      {"kiss", "--csv=", a},
      {"kiss", "--speed", "9", "--csv", csv, a},
      {"satnogs", "--csv", csv, "--image", Out("p.jpg"), a},
      {"satnogs", "--csv", csv, "--blockmap", Out("m.txt"), a},
      {"kiss", "--csv", csv, "--max-records", "0", a},
      {"satnogs", "--csv", csv, "--max-records=100000001", a},
      {"kiss", "--csv", csv, "--max-records", "many", a},
      {"kiss", "--csv", csv, a, "--max-records"},
      // An output on an input file would destroy it before or after it is read.
      {"kiss", "--monitor", a, a},
      {"kiss", "--csv", csv, "--image", folder.Path().string() + "/./a.kss", a},
      {"kiss", "--blockmap", a, a},
      {"satnogs", "--csv", a, a},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const Outcome run = Zavaz3(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("zavaz3: "), std::string::npos);
    EXPECT_NE(run.err.find("--help"), std::string::npos);
  }
  // Only a.kss remains in the folder: no case created an output.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
  EXPECT_EQ(TempFolder::Read(a), Capture(1));
}

TEST_F(CommandTest, OptionsMayFollowTheFilesAndDashesEndThem) {
  const std::string a = folder.Write("a.kss", Capture(1));
  // After "--" the option and its path are files, which do not exist.
  const Outcome run = Zavaz3({"kiss", "--image=" + Out("p.jpg"), a, "--", "--csv", Out("c.csv")});
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(fs::exists(Out("c.csv")));
  // Options may come after the files, in either the separate or the '=' form.
  ASSERT_EQ(Zavaz3({"kiss", a, "--csv=" + Out("c.csv"), "--image", Out("p.jpg")}).status, 0);
  EXPECT_TRUE(fs::exists(Out("c.csv")));
}

TEST(CommandInfo, HelpAndVersion) {
  const Outcome help = Zavaz3({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("zavaz3 kiss    [options] FILE..."), std::string::npos);
  EXPECT_NE(help.out.find("zavaz3 satnogs [options] FILE..."), std::string::npos);
  EXPECT_NE(help.out.find("--blockmap PATH"), std::string::npos);
  // "kiss --help" prints the same help text as "--help".
  EXPECT_EQ(Zavaz3({"kiss", "--help"}).out, help.out);
  const Outcome version = Zavaz3({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "zavaz3 0.2\n");
}

}  // namespace
}  // namespace zavaz3
