// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/DailyCapture.h"

#include <gtest/gtest.h>

#include "support/Hex.h"
#include "support/TempFolder.h"

namespace zavaz3 {
namespace {

using std::chrono::milliseconds;
using testing::Bytes;
using testing::TempFolder;
using TimePoint = std::chrono::system_clock::time_point;

const TimePoint kNoon{milliseconds(1661169600250)};  // 2022-08-22 12:00:00.250 UTC

TEST(DailyCapture, FileNameSafeReplacesOnlyWhatCouldSteerAPath) {
  const std::pair<std::string, std::string> cases[] = {
      {"VI0VEZ (ZAVAZ3)", "VI0VEZ (ZAVAZ3)"},
      {"a/b\\c<d>e:f\"g|h?i*j", "a_b_c_d_e_f_g_h_i_j"},
      {std::string("\0\t\x1F\x7F\x9F", 5), "_____"},
      {"\xA0\xE4.", "\xA0\xE4."},
  };
  for (const auto& [text, safe] : cases) EXPECT_EQ(FileNameSafe(text), safe) << text;
}

TEST(DailyCapture, TheFileIsNamedAfterTheUtcDateAndTheLabel) {
  const std::pair<TimePoint, const char*> cases[] = {
      {kNoon, "2022-08-22_VI0VEZ (ZAVAZ3).kss"},
      {TimePoint(milliseconds(1661212799999)), "2022-08-22_VI0VEZ (ZAVAZ3).kss"},
      {TimePoint(milliseconds(1661212800000)), "2022-08-23_VI0VEZ (ZAVAZ3).kss"},
  };
  for (const auto& [moment, name] : cases) {
    EXPECT_EQ(DailyCapturePath("dir", moment, "VI0VEZ (ZAVAZ3)"),
              std::filesystem::path("dir") / name);
  }
  EXPECT_EQ(DailyCapturePath("dir", kNoon, "").filename(), "2022-08-22_.kss");
  // Latin-1 bytes of the label are written as UTF-8, the file names' encoding here.
  const std::string label = std::string("../../etc/x\\y:z*?\"<>|\x01\x7F\x85", 24) + '\0' + "\xB0";
  EXPECT_EQ(DailyCapturePath("dir", kNoon, label),
            std::filesystem::path("dir") / "2022-08-22_.._.._etc_x_y_z__________\xC2\xB0.kss");
}

// Each frame follows a timestamp frame of its moment's second (milliseconds since 1970,
// big-endian, the bytes C0 and DB escaped): read again, the capture's frames keep their times as
// the live records show them, to the second.
TEST(DailyCapture, EntriesAreAppendedBetweenFendsEachAfterItsTime) {
  TempFolder folder;
  const std::filesystem::path path = folder.Path() / "daily.kss";
  const DailyCaptureOutcome first = DailyCaptureAppend(path, Bytes("00 11"), kNoon);
  // 00 00 00 C0 C8 AB DB F8 ms (in 1996): both special bytes in the time.
  const TimePoint odd{milliseconds(828000427999)};
  const DailyCaptureOutcome second = DailyCaptureAppend(path, Bytes("00 DB DC"), odd);
  const DailyCaptureOutcome early =
      DailyCaptureAppend(path, Bytes("00"), TimePoint{} - kNoon.time_since_epoch());
  EXPECT_EQ(first.byte_count, 14u);
  EXPECT_EQ(first.failure, std::nullopt);
  EXPECT_EQ(second.byte_count, 17u);
  EXPECT_EQ(early.byte_count, 13u);
  EXPECT_EQ(TempFolder::Read(path.string()),
            testing::Text(Bytes("C0 09 00 00 01 82 C5 6C 86 00 C0 00 11 C0 "
                                "C0 09 00 00 00 DB DC C8 AB DB DD F8 C0 00 DB DC C0 "
                                "C0 09 00 00 00 00 00 00 00 00 C0 00 C0")))
      << "a time before 1970 is written as 1970";
}

TEST(DailyCapture, AFileThatCannotBeWrittenGivesTheReason) {
  TempFolder folder;
  const std::pair<std::filesystem::path, const char*> cases[] = {
      {folder.Path() / "missing" / "daily.kss", "No such file or directory"},
      {folder.Path(), "Is a directory"},
  };
  for (const auto& [path, reason] : cases) {
    const DailyCaptureOutcome outcome = DailyCaptureAppend(path, Bytes("00 11"), kNoon);
    EXPECT_EQ(outcome.byte_count, 14u);
    EXPECT_EQ(outcome.failure, reason);
  }
}

}  // namespace
}  // namespace zavaz3
