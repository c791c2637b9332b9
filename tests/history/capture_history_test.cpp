// SPDX-License-Identifier: GPL-3.0-or-later
// The history answers from the daily capture files what `zavaz3 kiss` reads from them: the
// checks compare with a load of the same files (FileLoad, CsvWrite, AlarmCsvWrite).
#include "history/CaptureHistory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <sstream>
#include <thread>

#include "DailyDays.h"
#include "core/DisplayHooks.h"
#include "core/RecordTime.h"
#include "core/TelemetryDecoder.h"
#include "history/CaptureFiles.h"
#include "output/Exports.h"
#include "sources/FileLoad.h"
#include "sources/FileOrder.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

namespace zavaz3 {
namespace {

using testing::TempFolder;

constexpr std::int64_t kDay = 1710028800000;  // 2024-03-10 00:00:00 UTC
constexpr std::int64_t kHour = 3'600'000;
const int kTemp = ParameterIndex("MCU Temp");
const int kVolt = ParameterIndex("Battery Volt");

const char* const kLabelA = "_VI0VEZ (ZAVAZ3).kss";
const char* const kLabelB = "_other.kss";

std::string DayName(int day, const char* label) {
  const CivilDate date = DateFromDays((kDay + day * kDayMs) / kDayMs);
  char name[16];
  std::snprintf(name, sizeof name, "%04d-%02d-%02d", date.year, date.month, date.day);
  return name + std::string(label);
}

// The store a load of the files, in the order given, fills.
void LoadInto(SessionState& state, const std::vector<std::filesystem::path>& paths) {
  NullDisplayHooks hooks;
  state.picture_path.clear();
  state.records.SetLimit(RecordStore::kNoLimit);
  LoadOptions options;
  options.line_ends = LineEnds::Keep;
  std::vector<LoadInput> inputs;
  for (const auto& path : paths) inputs.push_back({path, InputKind::Kiss});
  FileLoad load(state, hooks, std::move(inputs), std::move(options));
  LoadRun(load);
}

// The series of parameter k over [from, to), made from the loads of each capture of the folder
// on its own: the columns written as text, to be compared.
std::string ExpectedSeries(const std::filesystem::path& folder, int k, std::int64_t from,
                           std::int64_t to, int points) {
  const auto w = (to - from + points - 1) / points;
  std::map<std::int64_t, SeriesColumn> columns;
  for (const CaptureFile& file : CaptureFilesList(folder)) {
    SessionState state;
    LoadInto(state, {file.path});
    for (int n = 1; n <= state.records.Count(); ++n) {
      const auto t = state.records.TimeMs(n);
      if (!t || *t < from || *t >= to) continue;
      const double v = state.records.Value(n, k);
      auto [at, added] = columns.try_emplace((*t - from) / w, SeriesColumn{*t, v, v, 0});
      SeriesColumn& c = at->second;
      c.ms = std::min(c.ms, *t);
      c.min = std::min(c.min, v);
      c.max = std::max(c.max, v);
      ++c.count;
    }
  }
  std::string text;
  for (const auto& [i, c] : columns) {
    text += std::to_string(c.ms) + " " + ValueText(c.min, '.') + ".." + ValueText(c.max, '.') +
            " x" + std::to_string(c.count) + "\n";
  }
  return text;
}

std::string Text(const std::vector<SeriesColumn>& columns) {
  std::string text;
  for (const SeriesColumn& c : columns) {
    text += std::to_string(c.ms) + " " + ValueText(c.min, '.') + ".." + ValueText(c.max, '.') +
            " x" + std::to_string(c.count) + "\n";
  }
  return text;
}

std::string SeriesText(CaptureHistory& history, int k, std::int64_t from, std::int64_t to,
                       int points) {
  const HistorySeries series = history.Series(k, from, to, points);
  EXPECT_TRUE(series.failures.empty()) << series.failures.front().reason;
  return Text(series.columns);
}

// The files in the order `zavaz3 kiss` reads them.
std::vector<std::filesystem::path> CommandOrder(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::string> texts;
  for (const auto& path : paths) texts.push_back(path.string());
  SortFileList(texts);
  return {texts.begin(), texts.end()};
}

// `zavaz3 kiss --csv` of the files.
std::string KissCsv(const std::vector<std::filesystem::path>& paths, char separator) {
  SessionState state;
  LoadInto(state, CommandOrder(paths));
  std::ostringstream out;
  CsvWrite(out, state.records, state.records.Count(), separator);
  return out.str();
}

std::string HistoryCsv(CaptureHistory& history, std::int64_t from, std::int64_t to,
                       char separator) {
  std::string csv;
  const HistoryText text = history.RecordsCsv(from, to, separator, [&](std::string_view piece) {
    csv.append(piece);
    return true;
  });
  EXPECT_TRUE(text.complete);
  EXPECT_TRUE(text.failures.empty());
  return csv;
}

// A folder of three days, two labels on the middle one, whose records interleave in time.
class HistoryFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    Write(DayName(0, kLabelA), testing::PlainDay(kDay + 5 * kHour, 300, 61'000, 1));
    Write(DayName(1, kLabelA), testing::PlainDay(kDay + kDayMs, 1440, 60'000, 400));
    Write(DayName(1, kLabelB), testing::PlainDay(kDay + kDayMs + 30'000, 700, 120'000, 2000));
    Write(DayName(2, kLabelA), testing::OddDay(kDay + 2 * kDayMs, 5, 600));
  }

  std::filesystem::path Write(const std::string& name, const std::string& bytes) {
    return folder_.Write(name, bytes);
  }
  std::filesystem::path Path(const std::string& name) const { return folder_.Path() / name; }

  TempFolder folder_;
};

TEST_F(HistoryFolder, SeriesAreThoseOfTheLoadedCaptures) {
  struct Case {
    const char* name;
    int k;
    std::int64_t from;
    std::int64_t to;
    int points;
  };
  const Case cases[] = {
      {"all three days", kTemp, kDay, kDay + 3 * kDayMs, 1000},
      {"the middle day, two labels", kVolt, kDay + kDayMs, kDay + 2 * kDayMs, 24},
      {"a day split at noon", kTemp, kDay + kDayMs + 12 * kHour, kDay + 2 * kDayMs + 12 * kHour, 7},
      {"on record times: from in, to out", kTemp, kDay + kDayMs + 60'000, kDay + kDayMs + 600'000,
       3},
      {"one point a millisecond", kVolt, kDay + kDayMs, kDay + kDayMs + 5000, 10000},
      {"before anything", kTemp, kDay - 5 * kDayMs, kDay, 10},
  };
  for (const int threads : {1, 2}) {
    CaptureHistory history(folder_.Path(), CaptureHistory::kDefaultBudget, threads);
    for (int pass = 0; pass < 2; ++pass) {  // decoded, then kept
      for (const Case& c : cases) {
        EXPECT_EQ(SeriesText(history, c.k, c.from, c.to, c.points),
                  ExpectedSeries(folder_.Path(), c.k, c.from, c.to, c.points))
            << c.name << ", threads " << threads << ", pass " << pass;
      }
    }
  }
}

// A budget that holds one capture, or none, gives the same answers; the kept captures never
// take more than it.
TEST_F(HistoryFolder, TheBudgetBoundsTheCacheNotTheAnswers) {
  const std::int64_t from = kDay;
  const std::int64_t to = kDay + 3 * kDayMs;
  const std::string expected = ExpectedSeries(folder_.Path(), kTemp, from, to, 500);
  for (const std::size_t budget : {std::size_t{0}, std::size_t{60'000}, std::size_t{1} << 30}) {
    CaptureHistory history(folder_.Path(), budget);
    for (int pass = 0; pass < 3; ++pass) {
      EXPECT_EQ(SeriesText(history, kTemp, from, to, 500), expected) << budget;
      EXPECT_LE(history.CachedBytes(), budget);
    }
    if (budget > 60'000) {
      EXPECT_GT(history.CachedBytes(), 60'000u);
    }
  }
}

// Today's capture grows while it is read, also by half an entry at a time; the next call sees
// what was appended.
TEST_F(HistoryFolder, AGrowingCaptureIsReadOn) {
  const std::string today = DayName(3, kLabelA);
  const std::string whole = testing::OddDay(kDay + 3 * kDayMs, 9, 300) +
                            testing::PlainDay(kDay + 3 * kDayMs + 20 * kHour, 50, 60'000);
  CaptureHistory history(folder_.Path());
  const std::int64_t from = kDay + 3 * kDayMs;
  const std::int64_t to = from + kDayMs;
  for (const std::size_t size : {std::size_t{0}, std::size_t{7}, whole.size() / 3,
                                 whole.size() / 3 + 1, whole.size() - 40, whole.size()}) {
    Write(today, whole.substr(0, size));
    EXPECT_EQ(SeriesText(history, kTemp, from, to, 100),
              ExpectedSeries(folder_.Path(), kTemp, from, to, 100))
        << size;
  }
}

// The live reception appends to today's capture from its own thread while the page asks: every
// answer holds the records of whole entries only, never fewer than the one before, and the last
// one all of them.
TEST_F(HistoryFolder, ACaptureAppendedMeanwhileIsReadInStep) {
  const std::filesystem::path today = Path(DayName(3, kLabelA));
  const std::int64_t from = kDay + 3 * kDayMs;
  constexpr int kEntries = 3000;
  std::atomic<bool> done{false};
  std::thread reception([&] {
    for (int n = 0; n < kEntries; ++n) {
      const samples::Bytes frame = testing::LivePayloadFrame(static_cast<std::uint32_t>(n));
      const std::string escaped = testing::Escaped(frame);
      DailyCaptureAppend(today,
                         {reinterpret_cast<const std::uint8_t*>(escaped.data()), escaped.size()},
                         testing::StampAt(from + n * 1000));
    }
    done = true;
  });
  CaptureHistory history(folder_.Path());
  std::int64_t seen = 0;
  for (bool last = false; !last;) {
    last = done;
    const HistorySeries series = history.Series(kTemp, from, from + kDayMs, 1);
    const std::int64_t count = series.columns.empty() ? 0 : series.columns[0].count;
    EXPECT_GE(count, seen);
    EXPECT_LE(count, kEntries);
    seen = count;
  }
  reception.join();
  EXPECT_EQ(seen, kEntries);
  EXPECT_EQ(SeriesText(history, kTemp, from, from + kDayMs, 100),
            ExpectedSeries(folder_.Path(), kTemp, from, from + kDayMs, 100));
}

// A capture written anew, longer or shorter than before, is read from its start.
TEST_F(HistoryFolder, AReplacedCaptureIsReadAgain) {
  const std::string name = DayName(1, kLabelB);
  const std::int64_t from = kDay + kDayMs;
  const std::int64_t to = from + kDayMs;
  CaptureHistory history(folder_.Path());
  const std::string replacements[] = {
      testing::PlainDay(kDay + kDayMs + kHour, 900, 60'000, 77),  // longer, other bytes
      testing::PlainDay(kDay + kDayMs + kHour, 10, 60'000, 78),   // shorter
      "",
  };
  SeriesText(history, kTemp, from, to, 50);
  for (const std::string& bytes : replacements) {
    Write(name, bytes);
    EXPECT_EQ(SeriesText(history, kTemp, from, to, 50),
              ExpectedSeries(folder_.Path(), kTemp, from, to, 50))
        << bytes.size();
  }
  std::filesystem::remove(Path(name));
  EXPECT_EQ(SeriesText(history, kTemp, from, to, 50),
            ExpectedSeries(folder_.Path(), kTemp, from, to, 50));
}

// A capture that cannot be read is told with the reason; the others still answer.
TEST_F(HistoryFolder, AnUnreadableCaptureIsToldAndLeftOut) {
  std::filesystem::permissions(folder_.Path(), std::filesystem::perms::all);
  const std::filesystem::path locked = Path(DayName(1, kLabelB));
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  const int outcome = testing::RunUnprivileged([&] {
    CaptureHistory history(folder_.Path());
    const HistorySeries series = history.Series(kTemp, kDay, kDay + 3 * kDayMs, 100);
    if (series.failures.size() != 1 || series.failures[0].path != locked ||
        series.failures[0].reason != "Permission denied") {
      return 1;
    }
    std::filesystem::path moved = locked;
    moved += ".locked";  // no daily capture's name: left out of the expected series
    std::filesystem::rename(locked, moved);
    const std::string expected =
        ExpectedSeries(folder_.Path(), kTemp, kDay, kDay + 3 * kDayMs, 100);
    std::filesystem::rename(moved, locked);
    if (Text(series.columns) != expected || series.columns.empty()) return 2;
    const HistoryText csv =
        history.RecordsCsv(kDay, kDay + 3 * kDayMs, '.', [](std::string_view) { return true; });
    return csv.failures.size() == 1 && csv.failures[0].path == locked ? 0 : 3;
  });
  if (outcome == -1) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_EQ(outcome, 0);
}

TEST_F(HistoryFolder, TheCsvOfWholeDaysIsTheCommandsCsvOfTheirFiles) {
  struct Case {
    int first_day;
    int days;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {0, 1, {DayName(0, kLabelA)}},
      {1, 1, {DayName(1, kLabelA), DayName(1, kLabelB)}},
      {0, 2, {DayName(0, kLabelA), DayName(1, kLabelA), DayName(1, kLabelB)}},
      {5, 1, {}},
  };
  CaptureHistory history(folder_.Path());
  for (const Case& c : cases) {
    std::vector<std::filesystem::path> paths;
    for (const std::string& name : c.files) paths.push_back(Path(name));
    for (const char separator : {'.', ','}) {
      EXPECT_EQ(HistoryCsv(history, kDay + c.first_day * kDayMs,
                           kDay + (c.first_day + c.days) * kDayMs, separator),
                KissCsv(paths, separator))
          << c.first_day << " " << c.days << " " << separator;
    }
  }
}

// Part of a day: the command's rows of those files whose time lies in the range, also from a
// capture of odd content, whose records without a time lie in no range.
TEST_F(HistoryFolder, TheCsvOfARangeHoldsTheCommandsRowsOfThatTime) {
  const std::pair<std::int64_t, std::int64_t> ranges[] = {
      {kDay + kDayMs + 6 * kHour, kDay + kDayMs + 7 * kHour + 30'000},
      {kDay + 2 * kDayMs + 60'000, kDay + 2 * kDayMs + 20 * kHour},
  };
  CaptureHistory history(folder_.Path());
  for (const auto& [from, to] : ranges) {
    std::vector<std::filesystem::path> paths;
    for (const CaptureFile& file : CaptureFilesList(folder_.Path())) paths.push_back(file.path);
    std::string expected;
    std::istringstream rows(KissCsv(paths, '.'));
    int kept = 0;
    for (std::string row; std::getline(rows, row);) {
      const auto time = RecordTimeParse(row.substr(0, row.find(';')));
      if (expected.empty() || (time && time->ms >= from && time->ms < to)) {
        expected += row + "\n";
        kept += expected.size() > row.size() + 1 ? 1 : 0;
      }
    }
    EXPECT_GT(kept, 20);
    EXPECT_EQ(HistoryCsv(history, from, to, '.'), expected);
  }
}

TEST_F(HistoryFolder, TheSinkStopsTheCsv) {
  CaptureHistory history(folder_.Path());
  int pieces = 0;
  std::size_t bytes = 0;
  const HistoryText text =
      history.RecordsCsv(kDay, kDay + 3 * kDayMs, '.', [&](std::string_view piece) {
        bytes += piece.size();
        return ++pieces < 2;
      });
  EXPECT_FALSE(text.complete);
  EXPECT_EQ(pieces, 2);
  EXPECT_LT(bytes, HistoryCsv(history, kDay, kDay + 3 * kDayMs, '.').size());
}

// The alarms of whole days are the rows `--alarms` writes of their files, checked in one run;
// those of a range are its records' changes, numbered from its first record.
TEST_F(HistoryFolder, AlarmsAreThoseOfTheCommand) {
  const LimitsParse limits = LimitsParseText(
      "[MCU Temp]\nwarning = -60 .. 60\ncritical = -100 .. 100\nafter = 2\n"
      "[Battery Volt]\nwarning = 1 .. 4\n",
      "limits.ini");
  ASSERT_TRUE(limits.errors.empty());
  CaptureHistory history(folder_.Path());
  const std::vector<std::filesystem::path> paths = {
      Path(DayName(0, kLabelA)), Path(DayName(1, kLabelA)), Path(DayName(1, kLabelB))};
  SessionState state;
  LoadInto(state, CommandOrder(paths));
  std::ostringstream expected;
  AlarmCsvWrite(expected, state.records, state.records.Count(), limits.table, '.');

  const HistoryAlarms alarms = history.Alarms(kDay, kDay + 2 * kDayMs, limits.table);
  std::ostringstream rows;
  AlarmCsvHeaderWrite(rows);
  std::string line;
  for (const HistoryAlarm& alarm : alarms.alarms) {
    AlarmCsvRowText(line, alarm.event, limits.table, '.');
    rows << line;
    EXPECT_EQ(RecordTimeParse(alarm.event.time)->ms, alarm.ms);
  }
  EXPECT_GT(alarms.alarms.size(), 50u);
  EXPECT_EQ(rows.str(), expected.str());

  // From the middle day's noon: its first record there is number 1.
  const std::int64_t noon = kDay + kDayMs + 12 * kHour;
  const HistoryAlarms later = history.Alarms(noon, kDay + 2 * kDayMs, limits.table);
  ASSERT_FALSE(later.alarms.empty());
  EXPECT_GE(later.alarms.front().ms, noon);
  EXPECT_LT(later.alarms.front().event.record, alarms.alarms.back().event.record);
}

TEST_F(HistoryFolder, TheOldestRecordIsTheFirstDaysEarliest) {
  CaptureHistory history(folder_.Path());
  EXPECT_EQ(history.Oldest(), kDay + 5 * kHour);
  // A first day without a record that has a time.
  Write(DayName(-1, kLabelB), testing::Framed(testing::LivePayloadFrame(1)) + "garbage");
  EXPECT_EQ(history.Oldest(), kDay + 5 * kHour);
  Write(DayName(-1, kLabelA), testing::PlainDay(kDay - kHour, 3, 1000));
  EXPECT_EQ(history.Oldest(), kDay - kHour);

  TempFolder empty;
  EXPECT_EQ(CaptureHistory(empty.Path()).Oldest(), std::nullopt);
  EXPECT_EQ(CaptureHistory(empty.Path() / "missing").Oldest(), std::nullopt);
}

}  // namespace
}  // namespace zavaz3
