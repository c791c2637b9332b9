// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command/Command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "core/FieldReaders.h"
#include "image/ImageBlocks.h"
#include "output/Exports.h"
#include "sources/FileSelection.h"
#include "sources/Kiss.h"
#include "sources/Satnogs.h"
#include "support/Hex.h"
#include "support/RecordingHooks.h"
#include "support/TempFolder.h"

namespace zavaz3 {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::RecordingHooks;
using testing::TempFolder;
using testing::Text;

// 35 telemetry bytes of the spacecraft: battery byte 176 (3.52 V), counter in the last byte of
// bytes 4..6.
std::string Telemetry(int mission_counter) {
  char counter[3];
  std::snprintf(counter, sizeof counter, "%02X", mission_counter);
  return std::string("00 0000 0000") + counter +
         " 564930 56455A 5A4156 415A33 0001 0000 B0 14 19 2D A5 3C 0010 07D1 FFF0 01";
}

// A capture: numeric timestamp 2022-08-22 12:00:00, two telemetry frames, an image block of
// store 1 block 0 and one of store 2 block 7; the store code 0xC0 and a FEND in the data are
// escaped.
std::string Capture(int first_counter) {
  std::string hex = "C0 09 00 00 01 82 C5 6C 86 00 C0";
  hex += " C0 00 " + Telemetry(first_counter) + " C0";
  hex += " C0 00 " + Telemetry(first_counter + 1) + " C0";
  hex += " C0 00 00 DBDC 00 00 00 02 15 FFD8FFE0" + std::string(48, '1') + " C0";
  hex += " C0 00 00 C1 07 00 00 02 15 DBDC" + std::string(54, '7') + " C0";
  return Text(Bytes(hex));
}

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome Zavaz3(std::vector<std::string> args, char decimal_separator = '.') {
  std::ostringstream out;
  std::ostringstream err;
  CommandIo io{out, err, decimal_separator};
  const int status = RunCommand(args, io);
  return {status, out.str(), err.str()};
}

std::string CsvOf(const SessionState& state, char decimal_separator = '.') {
  std::ostringstream csv;
  CsvWrite(csv, state.records, state.records.Count(), decimal_separator);
  return csv.str();
}

class CommandTest : public ::testing::Test {
 protected:
  TempFolder folder;
  std::string Out(std::string_view name) const { return folder.File(name); }
};

TEST_F(CommandTest, KissGivesWhatTheOperationsGiveForTheSortedFiles) {
  const std::string b = folder.Write("b.kss", Capture(0x20));
  const std::string a = folder.Write("A.kss", Capture(0x10));
  const Outcome run = Zavaz3({"kiss", "--csv", Out("out.csv"), "--monitor", Out("monitor.txt"),
                              "--blockmap", Out("map.txt"), "--image", Out("picture.jpg"), b, a});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");

  SessionState state;
  state.picture_path = Out("expected.jpg");
  RecordingHooks hooks;
  KissFilesRead(state, hooks, {a, b});  // A before b: letters compare without case
  EXPECT_EQ(TempFolder::Read(Out("out.csv")), CsvOf(state));
  EXPECT_EQ(TempFolder::Read(Out("monitor.txt")), hooks.monitor);
  EXPECT_EQ(TempFolder::Read(Out("map.txt")), hooks.block_map + "\r\n");
  EXPECT_EQ(TempFolder::Read(Out("picture.jpg")), Text(PictureBytes(state.image_blocks)));

  ASSERT_EQ(state.records.Count(), 4);
  EXPECT_EQ(state.records.Slot(1).values[1], 0x10);  // from A.kss
  EXPECT_EQ(state.records.Slot(3).values[1], 0x20);
  EXPECT_EQ(hooks.block_map.substr(0, 4), "*(1)");
}

TEST_F(CommandTest, RelativePathsAreReadFromTheCurrentFolderAndThePictureLandsThere) {
  folder.Write("z.kss", Capture(1));
  const fs::path before = fs::current_path();
  fs::current_path(folder.Path());
  const Outcome run = Zavaz3({"kiss", "--csv", "out.csv", "z.kss"});
  fs::current_path(before);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(TempFolder::Read(Out("image.jpg")).size(), std::size_t(kPictureBytes));
  EXPECT_NE(TempFolder::Read(Out("out.csv")).find("\r\n2022-08-22 12:00:00;0;1;"),
            std::string::npos);
}

TEST_F(CommandTest, MonitorDashGoesToStandardOutput) {
  const std::string a = folder.Write("a.kss", Capture(1));
  const Outcome run = Zavaz3({"kiss", "--monitor", "-", "--image", Out("p.jpg"), a});
  ASSERT_EQ(run.status, 0) << run.err;
  SessionState state;
  state.picture_path = Out("q.jpg");
  RecordingHooks hooks;
  KissFilesRead(state, hooks, {a});
  EXPECT_EQ(run.out, hooks.monitor);
  EXPECT_EQ(run.out.substr(0, 22), "2022-08-22 12:00:00 | ");
}

TEST_F(CommandTest, CsvUsesTheDecimalSeparatorPassedIn) {
  const std::string a = folder.Write("a.kss", Capture(1));
  ASSERT_EQ(Zavaz3({"kiss", "--csv", Out("c.csv"), "--image", Out("p.jpg"), a}, ',').status, 0);
  EXPECT_NE(TempFolder::Read(Out("c.csv")).find(";3,52;"), std::string::npos);
}

std::string SatnogsLine(std::string_view time, int counter) {
  std::string hex;
  for (std::uint8_t b : Bytes(Telemetry(counter))) hex += HexByteText(b);
  return std::string(time) + "|" + hex + "||Station_1-JO62";
}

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
  SatnogsCsvRead(state, hooks, path, content);
  EXPECT_EQ(TempFolder::Read(Out("out.csv")), CsvOf(state));
  EXPECT_EQ(TempFolder::Read(Out("m.txt")), hooks.monitor);
  // The duplicate gives one record, the oldest line comes first.
  ASSERT_EQ(state.records.Count(), 3);
  EXPECT_EQ(state.records.Slot(1).timestamp, "2024-03-10 09:53:03");
  EXPECT_NE(hooks.monitor.find("after removing duplicates: 3\r\n"), std::string::npos);
}

TEST_F(CommandTest, SatnogsFilesFollowEachOtherInSortedOrder) {
  const std::string late =
      folder.Write("late.csv", "x\r\n" + SatnogsLine("2024-03-11 00:00:00", 9) + "\r\n");
  const std::string early =
      folder.Write("Early.csv", "x\r\n" + SatnogsLine("2024-03-10 00:00:00", 8) + "\r\n");
  ASSERT_EQ(Zavaz3({"satnogs", "--csv", Out("out.csv"), late, early}).status, 0);
  const std::string csv = TempFolder::Read(Out("out.csv"));
  EXPECT_LT(csv.find("2024-03-10"), csv.find("2024-03-11"));
}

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
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3);
      }
    }
  }
}

TEST_F(CommandTest, AFileWithoutReadPermissionIsNamed) {
  const std::string locked = folder.Write("locked.kss", Capture(1));
  fs::permissions(locked, fs::perms::none);
  if (::access(locked.c_str(), R_OK) == 0) GTEST_SKIP() << "running with rights to read anything";
  const Outcome run = Zavaz3({"kiss", "--image", Out("p.jpg"), locked});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "zavaz3: cannot read " + locked + ": Permission denied\n");
}

TEST_F(CommandTest, OutputsThatCannotBeWrittenAreNamed) {
  const std::string a = folder.Write("a.kss", Capture(1));
  const std::string nowhere = Out("no-such-folder/x");
  for (const std::string option : {"--csv", "--monitor", "--blockmap", "--image"}) {
    SCOPED_TRACE(option);
    std::vector<std::string> args{"kiss", "--image", Out("p.jpg"), option, nowhere, a};
    const Outcome run = Zavaz3(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "zavaz3: cannot write " + nowhere + ": No such file or directory\n");
  }
}

TEST_F(CommandTest, UsageErrorsWriteNothing) {
  const std::string a = folder.Write("a.kss", Capture(1));
  const std::string csv = Out("out.csv");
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
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
  EXPECT_EQ(TempFolder::Read(a), Capture(1));
}

TEST_F(CommandTest, OptionsMayFollowTheFilesAndDashesEndThem) {
  const std::string a = folder.Write("a.kss", Capture(1));
  // After "--" the option and its path are files, which do not exist.
  const Outcome run = Zavaz3({"kiss", "--image=" + Out("p.jpg"), a, "--", "--csv", Out("c.csv")});
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(fs::exists(Out("c.csv")));
  ASSERT_EQ(Zavaz3({"kiss", a, "--csv=" + Out("c.csv"), "--image", Out("p.jpg")}).status, 0);
  EXPECT_TRUE(fs::exists(Out("c.csv")));
}

TEST(CommandInfo, HelpAndVersion) {
  const Outcome help = Zavaz3({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("zavaz3 kiss    [options] FILE..."), std::string::npos);
  EXPECT_NE(help.out.find("zavaz3 satnogs [options] FILE..."), std::string::npos);
  EXPECT_NE(help.out.find("--blockmap PATH"), std::string::npos);
  EXPECT_EQ(Zavaz3({"kiss", "--help"}).out, help.out);
  const Outcome version = Zavaz3({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "zavaz3 0.2\n");
}

}  // namespace
}  // namespace zavaz3
