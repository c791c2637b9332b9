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

// The store a load of the files, in the order given, fills, as the command reads files of that
// kind.
void LoadInto(SessionState& state, const std::vector<std::filesystem::path>& paths,
              InputKind kind = InputKind::Kiss) {
  NullDisplayHooks hooks;
  state.picture_path.clear();
  state.records.SetLimit(RecordStore::kNoLimit);
  LoadOptions options;
  options.line_ends = LineEnds::Keep;
  std::vector<LoadInput> inputs;
  for (const auto& path : paths) inputs.push_back({path, kind});
  FileLoad load(state, hooks, std::move(inputs), std::move(options));
  LoadRun(load);
}

// The series of parameter k over [from, to), made from the loads of each file on its own: the
// columns written as text, to be compared.
std::string ExpectedSeries(const std::vector<LoadInput>& files, int k, std::int64_t from,
                           std::int64_t to, int points) {
  const auto w = (to - from + points - 1) / points;
  std::map<std::int64_t, SeriesColumn> columns;
  for (const LoadInput& file : files) {
    SessionState state;
    LoadInto(state, {file.path}, file.kind);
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

// The same of each capture of the folder.
std::string ExpectedSeries(const std::filesystem::path& folder, int k, std::int64_t from,
                           std::int64_t to, int points) {
  std::vector<LoadInput> files;
  for (const CaptureFile& file : CaptureFilesList(folder)) files.push_back({file.path});
  return ExpectedSeries(files, k, from, to, points);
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

// A series asked of the history: a parameter over a range at so many points.
struct SeriesCase {
  const char* name;
  int k;
  std::int64_t from;
  std::int64_t to;
  int points;
};

// The alarms as `--alarms` writes its rows; each alarm's time must be that of its row.
std::string AlarmRows(const HistoryAlarms& alarms, const LimitsTable& limits) {
  std::ostringstream rows;
  AlarmCsvHeaderWrite(rows);
  std::string line;
  for (const HistoryAlarm& alarm : alarms.alarms) {
    AlarmCsvRowText(line, alarm.event, limits, '.');
    rows << line;
    EXPECT_EQ(RecordTimeParse(alarm.event.time)->ms, alarm.ms);
  }
  return rows.str();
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
  const SeriesCase cases[] = {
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
      for (const SeriesCase& c : cases) {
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
  EXPECT_GT(alarms.alarms.size(), 50u);
  EXPECT_EQ(AlarmRows(alarms, limits.table), expected.str());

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

// An export as a run that polls SatNOGS DB keeps it: the newest line first, a frame heard by
// several stations on neighbouring lines.
const std::filesystem::path kSampleExport =
    std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "samples" /
    "satnogs-2024-03-10.csv";

// A line of an export: the frame `n` (its counter bytes), at the second s of 10:00 UTC of kDay,
// heard by the station.
std::string ExportLine(int second, int n, const std::string& station) {
  char line[160];
  std::snprintf(line, sizeof line,
                "2024-03-10 10:%02d:%02d|800000%06X56493056455A5A4156415A3301000007B0EC7F2DA53C07D1"
                "FFFF800001||%s\r\n",
                second / 60, second % 60, static_cast<unsigned>(n), station.c_str());
  return line;
}

// Lines for the frames first..last, one a second, the newest first.
std::string ExportLines(int first, int last) {
  std::string lines;
  for (int n = last; n >= first; --n) lines += ExportLine(n, n, "Station_1");
  return lines;
}

// `zavaz3 satnogs --csv` of the export (no record limit), less the rows of records whose time
// lies outside [from, to).
std::string SatnogsCsv(const std::filesystem::path& path, std::int64_t from, std::int64_t to,
                       char separator) {
  SessionState state;
  LoadInto(state, {path}, InputKind::Satnogs);
  std::ostringstream out;
  CsvWrite(out, state.records, state.records.Count(), separator);
  std::istringstream rows(out.str());
  std::string kept;
  int n = 0;  // the record of the row; the header is 0
  for (std::string row; std::getline(rows, row); ++n) {
    const auto t = state.records.TimeMs(n);
    if (n == 0 || (t && *t >= from && *t < to)) kept += row + "\n";
  }
  EXPECT_EQ(n, state.records.Count() + 1);
  return kept;
}

std::vector<HistorySource> ExportSource(const std::filesystem::path& path) {
  return {HistorySource::Export(path)};
}

class HistoryExport : public ::testing::Test {
 protected:
  std::filesystem::path Export(const std::string& text) const {
    return folder_.Write("satnogs-db-99999.csv", text);
  }
  // Writes the text beside the export and renames it over, as each poll that brings frames does.
  void Replace(const std::string& text) const {
    folder_.Write("satnogs-db-99999.csv.new", text);
    std::filesystem::rename(folder_.Path() / "satnogs-db-99999.csv.new",
                            folder_.Path() / "satnogs-db-99999.csv");
  }

  TempFolder folder_;
};

// The series, the CSV and the alarms of an export are those of `zavaz3 satnogs` reading it: the
// records of the ranges, oldest first, a frame heard by two stations once.
TEST_F(HistoryExport, AnExportAnswersAsTheSatnogsCommandReadsIt) {
  const std::filesystem::path path = Export(TempFolder::Read(kSampleExport.string()));
  const std::vector<LoadInput> files = {{path, InputKind::Satnogs}};
  const SeriesCase cases[] = {
      {"the whole day", kTemp, kDay, kDay + kDayMs, 1000},
      {"a few hours", kVolt, kDay + 10 * kHour, kDay + 13 * kHour + 1'000, 7},
      {"one point a second", kTemp, kDay + 21 * kHour, kDay + 22 * kHour, 3600},
      {"before anything", kTemp, kDay - kDayMs, kDay, 10},
  };
  for (const int threads : {1, 2}) {
    CaptureHistory history(ExportSource(path), CaptureHistory::kDefaultBudget, threads);
    for (int pass = 0; pass < 2; ++pass) {  // decoded, then kept
      for (const SeriesCase& c : cases) {
        EXPECT_EQ(SeriesText(history, c.k, c.from, c.to, c.points),
                  ExpectedSeries(files, c.k, c.from, c.to, c.points))
            << c.name << ", threads " << threads << ", pass " << pass;
        for (const char separator : {'.', ','}) {
          EXPECT_EQ(HistoryCsv(history, c.from, c.to, separator),
                    SatnogsCsv(path, c.from, c.to, separator))
              << c.name << " " << separator;
        }
      }
    }
    EXPECT_GT(history.CachedBytes(), 0u);
  }
  // Over the whole day: every record of the export, fewer than its lines.
  CaptureHistory history(ExportSource(path));
  const std::string csv = HistoryCsv(history, kDay, kDay + kDayMs, '.');
  SessionState state;
  LoadInto(state, {path}, InputKind::Satnogs);
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n') - 1, state.records.Count());
  EXPECT_GT(state.records.Count(), 100);
  EXPECT_LT(state.records.Count(), 189);
  EXPECT_EQ(history.Oldest(), state.records.TimeMs(1));
  EXPECT_EQ(history.Oldest(), kDay + 2 * kHour + 13 * 60'000);  // 02:13:00, the file's last line
}

TEST_F(HistoryExport, AlarmsAreThoseOfTheCommand) {
  const LimitsParse limits = LimitsParseText(
      "[MCU Temp]\nwarning = 15 .. 25\ncritical = 5 .. 35\n"
      "[Battery Volt]\nwarning = 4.05 .. 4.2\n",
      "limits.ini");
  ASSERT_TRUE(limits.errors.empty());
  const std::filesystem::path path = Export(TempFolder::Read(kSampleExport.string()));
  SessionState state;
  LoadInto(state, {path}, InputKind::Satnogs);
  std::ostringstream expected;
  AlarmCsvWrite(expected, state.records, state.records.Count(), limits.table, '.');

  CaptureHistory history(ExportSource(path));
  const HistoryAlarms alarms = history.Alarms(kDay, kDay + kDayMs, limits.table);
  EXPECT_TRUE(alarms.failures.empty());
  EXPECT_GT(alarms.alarms.size(), 5u);
  EXPECT_EQ(AlarmRows(alarms, limits.table), expected.str());
}

// Neighbouring lines of one frame from two stations are one record; the same frame again later,
// or another frame of the same second, are records of their own.
TEST_F(HistoryExport, AFrameHeardByTwoStationsCountsOnce) {
  const std::filesystem::path path =
      Export(ExportLine(3, 1, "Station_A") + ExportLine(2, 2, "Station_B") +
             ExportLine(2, 1, "Station_B") + ExportLine(2, 1, "Station_A") +
             ExportLine(0, 0, "Station_A"));
  CaptureHistory history(ExportSource(path));
  const HistorySeries series = history.Series(kTemp, kDay, kDay + kDayMs, 1);
  ASSERT_EQ(series.columns.size(), 1u);
  EXPECT_EQ(series.columns[0].count, 4);
  EXPECT_EQ(series.columns[0].ms, kDay + 10 * kHour);
  const std::string csv = HistoryCsv(history, kDay, kDay + kDayMs, '.');
  EXPECT_EQ(csv, SatnogsCsv(path, kDay, kDay + kDayMs, '.'));
  std::vector<std::string> times;
  std::istringstream rows(csv);
  for (std::string row; std::getline(rows, row);) times.push_back(row.substr(0, row.find(';')));
  EXPECT_EQ(times, (std::vector<std::string>{times[0], "2024-03-10 10:00:00", "2024-03-10 10:00:02",
                                             "2024-03-10 10:00:02", "2024-03-10 10:00:03"}));
}

// A poll renames a newer export over the one read: the next answers are the newer one's, also
// of an export no larger than the one before. None yet is no records and no failure.
TEST_F(HistoryExport, AnExportRenamedOverIsReadAgain) {
  const std::filesystem::path path = folder_.Path() / "satnogs-db-99999.csv";
  CaptureHistory history(ExportSource(path));
  const std::int64_t from = kDay;
  const std::int64_t to = kDay + kDayMs;
  EXPECT_EQ(history.Oldest(), std::nullopt);
  EXPECT_EQ(SeriesText(history, kTemp, from, to, 100), "");
  EXPECT_EQ(HistoryCsv(history, from, to, '.'), SatnogsCsv(path, from, to, '.'));
  const std::string versions[] = {
      ExportLines(10, 19), ExportLines(5, 40),  // more lines, an older one among them
      ExportLines(6, 41),                       // as many bytes
  };
  for (const std::string& text : versions) {
    Replace(text);
    EXPECT_EQ(SeriesText(history, kTemp, from, to, 100),
              ExpectedSeries({{path, InputKind::Satnogs}}, kTemp, from, to, 100))
        << text.size();
    EXPECT_EQ(HistoryCsv(history, from, to, '.'), SatnogsCsv(path, from, to, '.'));
    SessionState state;
    LoadInto(state, {path}, InputKind::Satnogs);
    EXPECT_EQ(history.Oldest(), state.records.TimeMs(1));
  }
}

// The run renames exports over the one read while the page asks: every answer is that of one
// whole export, never of a mix.
TEST_F(HistoryExport, AnExportRenamedOverMeanwhileIsReadWhole) {
  const std::string texts[] = {ExportLines(0, 299), ExportLines(1000, 1099)};
  const std::filesystem::path path = Export(texts[0]);
  const std::int64_t from = kDay;
  const std::int64_t to = kDay + kDayMs;
  std::vector<std::string> csvs, series;
  for (const std::string& text : texts) {
    Export(text);
    csvs.push_back(SatnogsCsv(path, from, to, '.'));
    series.push_back(ExpectedSeries({{path, InputKind::Satnogs}}, kTemp, from, to, 50));
  }
  Export(texts[0]);
  std::atomic<bool> done{false};
  std::thread poller([&] {
    for (int n = 1; n <= 200; ++n) Replace(texts[n % 2]);
    done = true;
  });
  CaptureHistory history(ExportSource(path));
  int answers = 0;
  for (bool last = false; !last; ++answers) {
    last = done;
    const std::string csv = HistoryCsv(history, from, to, '.');
    EXPECT_TRUE(csv == csvs[0] || csv == csvs[1]) << csv.size();
    const std::string columns = SeriesText(history, kTemp, from, to, 50);
    EXPECT_TRUE(columns == series[0] || columns == series[1]) << columns;
  }
  poller.join();
  EXPECT_EQ(HistoryCsv(history, from, to, '.'), csvs[0]);
  EXPECT_EQ(SeriesText(history, kTemp, from, to, 50), series[0]);
  EXPECT_GT(answers, 0);
}

}  // namespace
}  // namespace zavaz3
