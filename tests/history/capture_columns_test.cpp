// SPDX-License-Identifier: GPL-3.0-or-later
// The history's own capture reader gives exactly the records `zavaz3 kiss` loads from a capture:
// the same frames make records, with the same times and values, however the bytes arrive.
#include "history/CaptureColumns.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "DailyDays.h"
#include "core/DisplayHooks.h"
#include "sources/FileLoad.h"
#include "support/TempFolder.h"

namespace zavaz3 {
namespace {

using testing::TempFolder;

// Three parent_path steps climb from tests/history to the project root, whose samples folder holds
// the .kss captures the first test reads.
const std::filesystem::path kSamples =
    std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "samples";
constexpr std::int64_t kDay = 1710028800000;  // 2024-03-10 00:00:00 UTC

// A view of the string's own bytes, not a copy, so the string must outlive every Feed given this
// span.
std::span<const std::uint8_t> BytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The store `zavaz3 kiss` fills from the file, without a record limit.
void LoadInto(SessionState& state, const std::filesystem::path& path) {
  NullDisplayHooks hooks;
  state.picture_path.clear();
  // Without this lift a long capture could stop filling the store early, and its Count could no
  // longer be compared with the columns'.
  state.records.SetLimit(RecordStore::kNoLimit);
  LoadOptions options;
  options.line_ends = LineEnds::Keep;
  FileLoad load(state, hooks, {{path, InputKind::Kiss}}, std::move(options));
  LoadRun(load);
}

void ExpectSameRecords(const RecordStore& store, const CaptureColumns& columns,
                       const std::string& what) {
  // A count mismatch stops the check here, before the loop below could index columns past their
  // end.
  ASSERT_EQ(columns.Count(), static_cast<std::size_t>(store.Count())) << what;
  for (int n = 1; n <= store.Count(); ++n) {
    // Store records are numbered from 1 and column rows from 0, so record 1 is row 0.
    const std::size_t i = static_cast<std::size_t>(n) - 1;
    // A store record without a time reads as kNoTime, the value its column row must hold.
    ASSERT_EQ(columns.Times()[i], store.TimeMs(n).value_or(kNoTime)) << what << ", record " << n;
    for (int k = 0; k < kParameterCount; ++k) {
      ASSERT_EQ(columns.Value(i, k), store.Value(n, k))
          << what << ", record " << n << ", " << kParameters[k].name;
    }
  }
}

// The whole capture in one Feed: the reference that InPieces must match.
CaptureColumns Whole(const std::string& capture) {
  CaptureColumns columns;
  columns.Feed(BytesOf(capture));
  return columns;
}

// The same bytes in pieces of random sizes, some of one byte.
CaptureColumns InPieces(const std::string& capture, std::uint32_t seed) {
  std::mt19937 rng(seed);
  CaptureColumns columns;
  for (std::size_t at = 0; at < capture.size();) {
    // Pieces take 1 to 300 bytes, the last cut to what remains; at 995 of 1000 bytes a draw of 120
    // gives a piece of 5.
    const std::size_t size = std::min<std::size_t>(capture.size() - at, 1 + rng() % 300);
    columns.Feed(BytesOf(capture).subspan(at, size));
    at += size;
  }
  return columns;
}

TEST(CaptureColumns, TheSamplesGiveTheRecordsOfTheirLoad) {
  for (const auto& entry : std::filesystem::directory_iterator(kSamples)) {
    if (entry.path().extension() != ".kss") continue;
    SessionState state;
    LoadInto(state, entry.path());
    // A sample that loaded nothing would match empty columns, so each must give over 1000 records.
    ASSERT_GT(state.records.Count(), 1000);
    const std::string capture = TempFolder::Read(entry.path().string());
    ExpectSameRecords(state.records, Whole(capture), entry.path().filename().string());
    // A fixed seed keeps the cuts, and so any failure, the same from run to run.
    ExpectSameRecords(state.records, InPieces(capture, 7), "in pieces");
  }
}

TEST(CaptureColumns, OddCapturesGiveTheRecordsOfTheirLoad) {
  TempFolder folder;
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    const std::string capture = testing::OddDay(kDay, seed);
    // FileLoad reads paths, so each odd day goes to a file while the columns take the same bytes
    // from memory.
    const std::string path = folder.Write("odd.kss", capture);
    SessionState state;
    LoadInto(state, path);
    const std::string what = "seed " + std::to_string(seed);
    ExpectSameRecords(state.records, Whole(capture), what);
    ExpectSameRecords(state.records, InPieces(capture, seed), what + " in pieces");
  }
}

// The times of numeric stamps, where rounding to the second and the last year a text can name
// decide; and of text stamps, which keep their milliseconds.
TEST(CaptureColumns, StampsGiveTheTimesOfTheLoad) {
  const std::int64_t last_second_ms = 253402300799000;  // 9999-12-31 23:59:59
  // 499 and 500 sit either side of a half second; the last second plus 499 or 500 decides whether
  // rounding passes the last nameable second; the last entry is a text stamp holding no time.
  const std::vector<samples::Bytes> stamps = {
      samples::NumericTimestampFrame(0),
      samples::NumericTimestampFrame(499),
      samples::NumericTimestampFrame(500),
      samples::NumericTimestampFrame(kDay + 999),
      samples::NumericTimestampFrame(last_second_ms + 499),
      samples::NumericTimestampFrame(last_second_ms + 500),
      samples::NumericTimestampFrame(-1),  // all bits set
      samples::NumericTimestampFrame((std::int64_t{1} << 53) + 1),
      testing::TextStamp(kDay + 61'001),
      samples::Bytes{9, 'U', 'T', 'C'},
  };
  TempFolder folder;
  for (const samples::Bytes& stamp : stamps) {
    // After the stamp, a live frame and a telemetry frame without a stamp of its own, so the times
    // of both frames are compared.
    const std::string capture = testing::Framed(stamp) +
                                testing::Framed(testing::LivePayloadFrame(3)) +
                                testing::Framed(testing::ShortTelemetryFrame(4));
    SessionState state;
    // Each stamp overwrites the same file name, so every load reads only its own capture.
    LoadInto(state, folder.Write("stamp.kss", capture));
    ExpectSameRecords(state.records, Whole(capture), samples::HexText(stamp));
  }
}

TEST(CaptureColumns, KnowsTheOrderAndTheSpanOfItsTimes) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> stamps;  // a record after each; -1: a record without a stamp
    bool in_order;
    std::int64_t earliest;
    std::int64_t latest;
  };
  // A record without a time sets neither bound nor breaks the order, and one step back makes the
  // times out of order while the bounds stay the smallest and largest.
  const Case cases[] = {
      {"none", {}, true, kNoTime, kNoTime},
      {"without time first", {-1, kDay, kDay + 1000}, true, kDay, kDay + 1000},
      {"equal times", {kDay, kDay}, true, kDay, kDay},
      {"a step back", {kDay + 2000, kDay + 1000, kDay + 3000}, false, kDay + 1000, kDay + 3000},
  };
  for (const Case& c : cases) {
    std::string capture;
    for (const std::int64_t ms : c.stamps) {
      // A negative entry writes the frame with no timestamp entry before it, so that record has no
      // time.
      capture += ms < 0 ? testing::Framed(testing::LivePayloadFrame(1))
                        : testing::Entry(testing::LivePayloadFrame(1), ms);
    }
    const CaptureColumns columns = Whole(capture);
    // Every frame must make a record, stamped or not, for Count to equal the number of entries.
    EXPECT_EQ(columns.Count(), c.stamps.size()) << c.name;
    EXPECT_EQ(columns.InTimeOrder(), c.in_order) << c.name;
    EXPECT_EQ(columns.Earliest(), c.earliest) << c.name;
    EXPECT_EQ(columns.Latest(), c.latest) << c.name;
  }
}

}  // namespace
}  // namespace zavaz3
