// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/CaptureFiles.h"

#include <gtest/gtest.h>

#include "support/TempFolder.h"

namespace zavaz3 {
namespace {

using testing::TempFolder;

constexpr std::int64_t kDay = 1710028800000;  // 2024-03-10 00:00:00 UTC

TEST(CaptureFiles, TheNameGivesTheDay) {
  // A name is a calendar-checked date, an underscore, any label (empty too) and exactly ".kss";
  // 2024-02-29 is ten days before 2024-03-10 and 1969-12-31 gives minus one day.
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"2024-03-10_VI0VEZ (ZAVAZ3).kss", kDay}, {"2024-03-10_.kss", kDay},
      {"2024-02-29_x.kss", kDay - 10 * kDayMs}, {"1969-12-31_x.kss", -kDayMs},
      {"2023-02-29_x.kss", std::nullopt},  // no leap year
      {"2024-13-01_x.kss", std::nullopt},       {"2024-03-10.kss", std::nullopt},
      {"2024-03-10_x.KSS", std::nullopt},       {"2024-03-10_x.kss.part", std::nullopt},
      {"2024-3-10_xx.kss", std::nullopt},       {"20a4-03-10_x.kss", std::nullopt},
      {"zavaz3-2024-03-10.kss", std::nullopt},
  };
  for (const auto& [name, day] : cases) EXPECT_EQ(CaptureFileDay(name), day) << name;
}

TEST(CaptureFiles, TheListHoldsTheDailyCapturesInTheOrderOfTheCommand) {
  TempFolder folder;
  // Only regular files with daily names are listed: notes.txt, the .tmp file and the folder named
  // like a capture are left out.
  for (const char* name : {"2024-03-11_b.kss", "2024-03-10_b.kss", "2024-03-10_A.kss",
                           "2024-03-10_a.kss", "notes.txt", "2024-03-10_x.kss.tmp"}) {
    folder.Write(name, "");
  }
  std::filesystem::create_directory(folder.Path() / "2024-03-12_folder.kss");
  std::vector<std::string> names;
  for (const CaptureFile& file : CaptureFilesList(folder.Path())) {
    names.push_back(file.path.filename().string() + "@" + std::to_string(file.day_ms - kDay));
  }
  // Sorted by day, then by name with "A" before "a"; each entry carries its day's start in
  // milliseconds.
  const std::vector<std::string> expected = {"2024-03-10_A.kss@0", "2024-03-10_a.kss@0",
                                             "2024-03-10_b.kss@0",
                                             "2024-03-11_b.kss@" + std::to_string(kDayMs)};
  EXPECT_EQ(names, expected);
  // A folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(CaptureFilesList(folder.Path() / "missing").empty());
}

// A range looks in the files of its days and of the day on each side.
TEST(CaptureFiles, ARangeLooksInItsDaysAndTheirNeighbours) {
  std::vector<CaptureFile> files;
  for (int d = 0; d < 6; ++d) files.push_back({"day" + std::to_string(d), kDay + d * kDayMs});
  struct Case {
    std::int64_t from;  // after kDay
    std::int64_t to;
    std::string days;
  };
  // From and to count from kDay and to is excluded, so a whole day 2 adds days 1 and 3; one
  // millisecond earlier reaches day 1 and adds day 0; an empty range or one past the files gives
  // none.
  const Case cases[] = {
      {2 * kDayMs, 3 * kDayMs, "day1 day2 day3 "},  // one whole day: to is not in it
      {2 * kDayMs + 5, 2 * kDayMs + 6, "day1 day2 day3 "},
      {2 * kDayMs - 1, 2 * kDayMs + 1, "day0 day1 day2 day3 "},
      {-10 * kDayMs, 1, "day0 day1 "},
      {9 * kDayMs, 10 * kDayMs, ""},
      {3 * kDayMs, 3 * kDayMs, ""},
  };
  for (const Case& c : cases) {
    std::string days;
    for (const CaptureFile& f : CaptureFilesAround(files, kDay + c.from, kDay + c.to)) {
      days += f.path.string() + " ";
    }
    EXPECT_EQ(days, c.days) << c.from << ".." << c.to;
  }
}

}  // namespace
}  // namespace zavaz3
