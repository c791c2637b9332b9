// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm CSV of `zavaz3 kiss|satnogs --alarms`, and the limits file as the command reads it.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/command/Command.h"
#include "support/Hex.h"
#include "support/TempFolder.h"

namespace zavaz3 {
namespace {

using testing::Bytes;
using testing::TempFolder;
using testing::Text;

// A capture: the timestamp 2022-08-22 12:00:00, then one telemetry frame per battery byte
// (0xB0 is 3.52 V); OBC ID 0 (NOMINAL), MCU Temp 20 C.
std::string Capture(const std::vector<const char*>& battery_bytes) {
  std::string hex = "C0 09 00 00 01 82 C5 6C 86 00 C0";
  for (const char* battery : battery_bytes) {
    hex += std::string(" C0 00 00 0000 000001 564930 56455A 5A4156 415A33 0001 0000 ") + battery +
           " 14 19 2D A5 3C 0010 07D1 FFF0 01 C0";
  }
  return Text(Bytes(hex));
}

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Runs the command in-process, with the given streams standing in for standard output and error.
// The ',' matches the decimal commas in the expected rows.
Outcome Zavaz3(const std::vector<std::string>& args, const TempFolder* found = nullptr) {
  std::ostringstream out;
  std::ostringstream err;
  CommandIo io{out, err, ','};
  // limits_found is set only when a folder is given. With nullptr the command has no limits.ini to
  // find, which the "none" case below relies on.
  if (found != nullptr) io.limits_found = found->Path() / "limits.ini";
  const int status = RunCommand(args, io);
  return {status, out.str(), err.str()};
}

class AlarmsCommandTest : public ::testing::Test {
 protected:
  TempFolder folder;
  // Six records whose battery bytes are B0, AA, A0, A0, B0, B0. The level changes at records 2, 3
  // and 5, and the repeats at records 4 and 6 add no rows.
  std::string capture = folder.Write("day.kss", Capture({"B0", "AA", "A0", "A0", "B0", "B0"}));
  // With after = 3, an MCU Temp reading out of range from record 1 is told only at record 3. OBC
  // ID is critical when its value is NOMINAL, so it is told at record 1.
  std::string limits = folder.Write("limits.ini",
                                    "[Battery Volt]\n"
                                    "warning = 3.5 .. 4.25\n"
                                    "critical = 3.3 .. 4.4\n"
                                    "[MCU Temp]\n"
                                    "warning = 21 .. 30\n"
                                    "after = 3\n"
                                    "[OBC ID]\n"
                                    "critical = NOMINAL\n");
};

TEST_F(AlarmsCommandTest, OneRowPerChangeOfLevel) {
  // "-" after --alarms sends the alarm CSV to the captured output stream.
  const Outcome run = Zavaz3({"kiss", "--limits", limits, "--alarms", "-", capture});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Record 3 shows both rules at once: battery 3,2 is below 3,3, so it is critical, and MCU Temp
  // reaches its third out-of-range record.
  EXPECT_EQ(run.out,
            "time;record;parameter;value;level;limit\r\n"
            "2022-08-22 12:00:00;1;OBC ID;NOMINAL;critical;NOMINAL\r\n"
            "2022-08-22 12:00:00;2;Battery Volt;3,4;warning;3,5..4,25\r\n"
            "2022-08-22 12:00:00;3;Battery Volt;3,2;critical;3,3..4,4\r\n"
            "2022-08-22 12:00:00;3;MCU Temp;20;warning;21..30\r\n"
            "2022-08-22 12:00:00;5;Battery Volt;3,52;ok;3,5..4,25\r\n");
}

TEST_F(AlarmsCommandTest, LimitsIniWhereItIsFoundUnlessLimitsNamesAnother) {
  const Outcome found = Zavaz3({"kiss", "--alarms", "-", capture}, &folder);
  EXPECT_EQ(found.status, 0) << found.err;
  // Six lines, a header and five rows: the same result as naming the file with --limits.
  EXPECT_EQ(std::count(found.out.begin(), found.out.end(), '\n'), 6);
  const std::string other = folder.Write("other.ini", "[PA Temp]\nwarning = 0 .. 10\n");
  // --limits wins over the file found in the folder, so only the PA Temp rule applies.
  const Outcome named = Zavaz3({"kiss", "--limits", other, "--alarms", "-", capture}, &folder);
  EXPECT_EQ(named.out,
            "time;record;parameter;value;level;limit\r\n"
            "2022-08-22 12:00:00;1;PA Temp;25;warning;0..10\r\n");
  // No folder and no --limits: only the header is written.
  const Outcome none = Zavaz3({"kiss", "--alarms", "-", capture});
  EXPECT_EQ(none.out, "time;record;parameter;value;level;limit\r\n");
  EXPECT_EQ(none.err, "");  // no limits file: nothing checked, nothing told
  // A file that would have to be told about if it were read, so an empty err proves it was
  // skipped.
  folder.Write("limits.ini", "[Battery]\n");
  const Outcome unwanted = Zavaz3({"kiss", "--csv", "-", capture}, &folder);
  EXPECT_EQ(unwanted.err, "");  // without --alarms the file found is not read
}

TEST_F(AlarmsCommandTest, BadLinesAreToldAndTheRestHolds) {
  const std::string broken =
      folder.Write("broken.ini", "[Battery Volt]\nwarning = 3.5 ... 4.25\ncritical = 3.3 .. 4.4\n");
  const Outcome run =
      Zavaz3({"satnogs", "--limits", broken, "--alarms", "-",
              folder.Write("pass.csv", "2024-03-10 14:40:15|" + std::string("00") + "0000000001" +
                                           "564930" + "56455A" + "5A4156" + "415A33" + "00010000" +
                                           "A0" + "14192DA53C001007D1FFF001||st\r\n")});
  EXPECT_EQ(run.status, 0);
  // The warning line with three dots is told on err, yet the status stays 0 and the critical line
  // after it still applies.
  EXPECT_EQ(run.err, "zavaz3: " + broken +
                         ", line 2: \". 4.25\" is no number (a bound is a "
                         "number, or - for none)\n");
  EXPECT_EQ(run.out,
            "time;record;parameter;value;level;limit\r\n"
            "2024-03-10 14:40:15;1;Battery Volt;3,2;critical;3,3..4,4\r\n");
}

TEST_F(AlarmsCommandTest, AnUnreadableLimitsFileStopsTheCommandAndOutputsNeverWriteOverIt) {
  const std::string csv = folder.File("day.csv");
  const Outcome missing =
      Zavaz3({"kiss", "--limits", folder.File("none.ini"), "--csv", csv, capture});
  // An unreadable limits file gives status 1, and the --csv output is never created.
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "zavaz3: " + folder.File("none.ini") + ": cannot be read\n");
  EXPECT_FALSE(std::filesystem::exists(csv));
  // Naming the limits file as the alarm output gives status 2. The file still holds its first
  // section, so it was not written over.
  const Outcome over = Zavaz3({"kiss", "--limits", limits, "--alarms", limits, capture});
  EXPECT_EQ(over.status, 2);
  EXPECT_NE(TempFolder::Read(limits).find("[Battery Volt]"), std::string::npos);
}

}  // namespace
}  // namespace zavaz3
