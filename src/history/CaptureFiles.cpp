// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/CaptureFiles.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <system_error>

#include "core/RecordTime.h"
#include "sources/FileOrder.h"

namespace zavaz3 {

namespace {

constexpr std::string_view kExtension = ".kss";
// A name starts with the date in characters 0 to 9, with '-' at 4 and 7 and '_' at 10.
constexpr std::size_t kDateLength = 10;  // "yyyy-MM-dd"

// The number of the digits text[at..at+count), or -1 where one is no digit.
int DigitsValue(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    // The caller's length check keeps every index read here inside the text.
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool LeapYear(int year) {
  // Gregorian rule: 2000 is a leap year, 1900 is not.
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

// The day of a moment, counted from 1970: rounded down, also before 1970.
std::int64_t DayOf(std::int64_t ms) {
  return ms >= 0 ? ms / kDayMs : -1 - (-(ms + 1)) / kDayMs;
}

}  // namespace

std::optional<std::int64_t> CaptureFileDay(std::string_view name) {
  // The shortest name that passes is "yyyy-MM-dd_.kss", 15 characters, so indices 4, 7 and 10
  // exist before they are read.
  if (name.size() < kDateLength + 1 + kExtension.size() || name[4] != '-' || name[7] != '-' ||
      name[kDateLength] != '_' || !name.ends_with(kExtension)) {
    return std::nullopt;
  }
  const int year = DigitsValue(name, 0, 4);
  const int month = DigitsValue(name, 5, 2);
  const int day = DigitsValue(name, 8, 2);
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
    return std::nullopt;
  }
  return DaysFromDate(year, month, day) * kDayMs;
}

std::vector<CaptureFile> CaptureFilesList(const std::filesystem::path& folder) {
  std::vector<std::string> paths;
  std::error_code ec;
  // The listing stops at the first error, keeping the entries met before it.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!CaptureFileDay(it->path().filename().string())) continue;
    std::error_code kind;
    // An entry whose kind cannot be learnt is left out, as is a folder.
    if (it->is_regular_file(kind)) paths.push_back(it->path().string());
  }
  SortFileList(paths);
  std::vector<CaptureFile> files;
  files.reserve(paths.size());
  for (std::string& path : paths) {
    std::filesystem::path file(std::move(path));
    // This always has a value, since only names it accepted were kept.
    const std::int64_t day = *CaptureFileDay(file.filename().string());
    files.push_back({std::move(file), day});
  }
  return files;
}

std::vector<CaptureFile> CaptureFilesAround(const std::vector<CaptureFile>& files,
                                            std::int64_t from_ms, std::int64_t to_ms) {
  std::vector<CaptureFile> around;
  // An empty or reversed range touches no day.
  if (to_ms <= from_ms) return around;
  const std::int64_t first = DayOf(from_ms) - 1;
  // to_ms is excluded, hence the -1: from 0 to kDayMs touches day 0 only, so days -1 to 1 are
  // taken.
  const std::int64_t last = DayOf(to_ms - 1) + 1;
  std::copy_if(files.begin(), files.end(), std::back_inserter(around), [&](const CaptureFile& f) {
    // day_ms is a whole number of days, so this division is exact, even before 1970.
    const std::int64_t day = f.day_ms / kDayMs;
    return day >= first && day <= last;
  });
  return around;
}

}  // namespace zavaz3
