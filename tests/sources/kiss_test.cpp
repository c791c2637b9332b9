// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/Kiss.h"

#include <gtest/gtest.h>

#include "core/Clock.h"
#include "core/FieldReaders.h"
#include "image/ImageBlocks.h"
#include "support/FailingReader.h"
#include "support/Hex.h"
#include "support/RecordingHooks.h"
#include "support/TempFolder.h"

namespace zavaz3 {
namespace {

using namespace std::string_literals;
using testing::Bytes;
using testing::FailingReader;
using testing::HexOf;
using testing::RecordingHooks;
using testing::TempFolder;
using testing::Text;

// The 35 telemetry bytes of a frame of the spacecraft ("VI0VEZ", "ZAVAZ3" at bytes 7..18).
constexpr std::string_view kTelemetry =
    "80 0000 000001 564930 56455A 5A4156 415A33 0100 0007 B0 EC 7F 2D A5 3C 07D1 FFFF 8000 01";
const std::string kMark = "56493056455A5A4156415A33";
// 2022-08-22 12:00:00 UTC in milliseconds.
constexpr std::string_view kTimestampFrame = "09 00 00 01 82 C5 6C 86 00";

// "ab 0c" as the frame hex text shows it: "AB0C".
std::string UpperHex(std::string_view hex) {
  std::string out;
  for (std::uint8_t b : Bytes(hex)) out += HexOf(b);
  return out;
}

// KISS escaping of a frame, the inverse of KissUnescape.
std::string Escaped(const std::vector<std::uint8_t>& frame) {
  std::string out;
  for (std::uint8_t b : frame) {
    if (b == kFend)
      out += "DB DC ";
    else if (b == kFesc)
      out += "DB DD ";
    else
      out += HexOf(b) + " ";
  }
  return out;
}

// A telemetry frame with the mission counter set, as a command byte and 35 bytes.
std::string TelemetryFrame(int mission_counter) {
  std::vector<std::uint8_t> frame = Bytes("00" + std::string(kTelemetry));
  frame[6] = static_cast<std::uint8_t>(mission_counter);
  return Escaped(frame);
}

std::string Framed(std::initializer_list<std::string> frames) {
  std::string hex = "C0 ";
  for (const std::string& f : frames) hex += f + " C0 ";
  return hex;
}

std::vector<std::uint8_t> ReferenceUnescape(const std::vector<std::uint8_t>& in) {
  auto pass = [](const std::vector<std::uint8_t>& bytes, std::uint8_t second, std::uint8_t to) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == kFesc && i + 1 < bytes.size() && bytes[i + 1] == second) {
        out.push_back(to);
        ++i;
      } else {
        out.push_back(bytes[i]);
      }
    }
    return out;
  };
  return pass(pass(in, kTfend, kFend), kTfesc, kFesc);
}

TEST(KissUnescape, Rows) {
  const std::pair<const char*, const char*> rows[] = {
      {"", ""},
      {"01 41 FF", "01 41 FF"},
      {"DB DC", "C0"},
      {"DB DD", "DB"},
      {"DB DD DC", "DB DC"},
      {"DB DC DD", "C0 DD"},
      {"DB DB DC", "DB C0"},
      {"DB DD DD", "DB DD"},
      {"DB 41", "DB 41"},
      {"41 DB", "41 DB"},
      {"DB", "DB"},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(KissUnescape(Bytes(in)), Bytes(out)) << in;
}

TEST(KissUnescape, EqualsTheTwoPassesForEverySequenceOfSpecialBytes) {
  const std::uint8_t alphabet[] = {kFend, kFesc, kTfend, kTfesc, 0x41};
  for (int length = 0; length <= 6; ++length) {
    int combinations = 1;
    for (int i = 0; i < length; ++i) combinations *= 5;
    for (int c = 0; c < combinations; ++c) {
      std::vector<std::uint8_t> in;
      for (int i = 0, rest = c; i < length; ++i, rest /= 5) in.push_back(alphabet[rest % 5]);
      ASSERT_EQ(KissUnescape(in), ReferenceUnescape(in)) << Escaped(in);
    }
  }
}

class KissRead : public ::testing::Test {
 protected:
  KissRead() { state.picture_path = dir.File("image.jpg"); }

  void Decode(std::string_view hex) { KissCaptureDecode(state, frame, hooks, Bytes(hex)); }

  // Reads the captures as one load to its end and returns its steps.
  std::vector<LoadStep> Read(const std::vector<std::string>& paths, LoadOptions options = {}) {
    std::vector<LoadInput> inputs;
    for (const std::string& path : paths) inputs.push_back({path, InputKind::Kiss});
    FileLoad load(state, hooks, inputs, std::move(options));
    std::vector<LoadStep> steps;
    LoadRun(load, [&](const LoadStep& step) { steps.push_back(step); });
    return steps;
  }

  // What "Open KISS File" does with the files chosen.
  void Open(const std::vector<std::string>& paths) {
    OpenCommandReset(state, hooks);
    Read(paths);
  }

  TempFolder dir;
  SessionState state;
  FrameState frame;  // of the in-memory decoding; a load has its own
  RecordingHooks hooks;
};

TEST_F(KissRead, OpenCommandCallsOverOneSmallFile) {
  // Junk before the first FEND and after the last; an empty segment between the two frames.
  const std::string path = dir.Write(
      "one.kss",
      Text(Bytes("AA " + Framed({std::string(kTimestampFrame), "", TelemetryFrame(1)}) + " BB")));
  Open({path});

  const std::string hex = UpperHex(kTelemetry);
  const std::vector<std::string> expected = {
      "PanelReset",
      "ValueBoxesClear",
      "MonitorClear",
      "StatusSet " + path,
      "ProgressShow true",
      "ProgressSetMax 51",  // the bar counts bytes, up to each frame's closing FEND
      "ProgressSetValue 12",
      "ProgressSetValue 50",
      "MonitorAppend 2022-08-22 12:00:00 | " + hex + "\r\n",
      "NavigatorSetMax 1",
      "BusyCursor false",
      "PanelRefreshAfterLoad",
      "ProgressShow false",
      "BlockMapSet " + BlockMapText(state.image_blocks),
      "PictureShow " + state.picture_path.string(),
  };
  EXPECT_EQ(hooks.calls, expected);
  EXPECT_EQ(state.current_file_path, path);
  EXPECT_EQ(state.records.Count(), 1);
  EXPECT_EQ(state.records.Slot(1).source_call, "VI0VEZ");
  EXPECT_EQ(state.records.Slot(1).values[1], 1);  // Mission Counter
}

// 36 bytes, or 102: a live frame as the daily capture files keep it.
TEST_F(KissRead, OnlyThirtySixAndLiveLengthFramesWithTheMarkAnywhereAreDecoded) {
  const std::string zeros(210, '0');
  struct Row {
    const char* name;
    std::string frame_hex;  // command byte and payload, unescaped
    bool decoded;
  };
  const Row rows[] = {
      {"36 bytes, mark at the start", "00" + (kMark + zeros).substr(0, 70), true},
      {"36 bytes, mark across byte pairs", "00" + ("0" + kMark + zeros).substr(0, 70), true},
      {"36 bytes, mark at the end", "00" + (zeros + kMark).substr(210 - 46), true},
      {"36 bytes, no mark", "00" + zeros.substr(0, 70), false},
      {"mark begins in the command byte", (kMark + zeros).substr(0, 72), false},
      {"35 bytes", "00" + (kMark + zeros).substr(0, 68), false},
      {"37 bytes", "00" + (kMark + zeros).substr(0, 72), false},
      {"102 bytes, mark in place", "00" + ("000000000000" + kMark + zeros).substr(0, 202), true},
      {"102 bytes, mark at the end", "00" + (zeros + kMark).substr(210 + 24 - 202), true},
      {"102 bytes, no mark", "00" + zeros.substr(0, 202), false},
      {"101 bytes", "00" + (kMark + zeros).substr(0, 200), false},
      {"103 bytes", "00" + (kMark + zeros).substr(0, 204), false},
  };
  for (const Row& row : rows) {
    state.records.ResetCount();
    ASSERT_EQ(row.frame_hex.size() % 2, 0u) << row.name;
    Decode(Framed({row.frame_hex}));
    EXPECT_EQ(state.records.Count(), row.decoded ? 1 : 0) << row.name;
    EXPECT_EQ(frame.hex, row.frame_hex.substr(2)) << row.name;
  }
}

TEST_F(KissRead, LengthCountsAfterUnescaping) {
  std::vector<std::uint8_t> bytes = Bytes("00" + std::string(kTelemetry));
  bytes[1] = kFend;   // OBC ID
  bytes[26] = kFesc;  // Processor Curr
  const std::string escaped = Escaped(bytes);
  ASSERT_EQ(Bytes(escaped).size(), 38u);
  Decode(Framed({escaped}));
  ASSERT_EQ(state.records.Count(), 1);
  EXPECT_EQ(state.records.Slot(1).values[0], 192);
  EXPECT_EQ(state.records.Slot(1).values[7], 219);
}

// A daily capture's frame is decoded as the live link decoded it; the image mark counts only in
// a 36-byte frame.
TEST_F(KissRead, ALiveLengthFrameDecodesAsItsFirstThirtyFiveBytesAndIsNoImageBlock) {
  // Store 1, block 5 and the image mark where a 36-byte frame has them, the call sign behind.
  std::vector<std::uint8_t> live = Bytes("00 01 C0 05 00 00 02 15 " + kMark);
  live.resize(102, 0xEE);
  Decode(Framed({std::string(kTimestampFrame), Escaped(live)}));
  ASSERT_EQ(state.records.Count(), 1);
  EXPECT_EQ(state.records.Slot(1).timestamp, "2022-08-22 12:00:00");
  EXPECT_EQ(state.records.Slot(1).values[0], 1);      // OBC ID, byte 1
  EXPECT_EQ(state.records.Slot(1).values[13], 0xEE);  // Ant Burnwire, byte 35
  EXPECT_EQ(hooks.Calls("MonitorAppend").size(), 1u);
  for (const auto& store : state.image_blocks.stores) {
    EXPECT_TRUE(std::all_of(store.begin(), store.end(), [](auto& b) { return b.empty(); }));
  }
}

TEST_F(KissRead, TelemetryFrameWithTheImageMarkIsDecodedAndThenStored) {
  // Store 1 (0xC0, escaped in the capture), block 5, image mark 2 21, the call sign behind it.
  const std::string frame_hex = "00 01 C0 05 00 00 02 15 " + kMark + std::string(32, '1');
  Decode(Framed({Escaped(Bytes(frame_hex))}));
  const std::string hex = UpperHex(frame_hex.substr(3));
  const std::string block_text = hex.substr(14);
  EXPECT_EQ(state.records.Count(), 1);
  EXPECT_EQ(hooks.monitor, " | " + hex + "\r\n005 : " + block_text + "\r\n");
  EXPECT_EQ(state.image_blocks.stores[0][5], block_text);
}

TEST_F(KissRead, TimestampFrames) {
  struct Row {
    const char* name;
    std::string frame;  // hex, command byte first
    std::string timestamp;
  };
  const std::string text = "2022-08-22 12:00:00.123 UTC";
  auto hex = [](std::string_view s) {
    std::string out;
    for (char c : s) out += HexOf(static_cast<std::uint8_t>(c));
    return out;
  };
  const Row rows[] = {
      {"numeric", std::string(kTimestampFrame), "2022-08-22 12:00:00"},
      {"numeric zero", "09 0000000000000000", "1970-01-01 00:00:00"},
      {"numeric, payload of text", "09" + hex("12345678"),
       UnixTimeText(static_cast<double>(0x3132333435363738) / 1000.0)},
      {"text right after the command byte", "09" + hex(text), text},
      {"text inside a longer frame", "09" + hex("rx at " + text + " by station"), text},
      {"UTC at position 25 takes the command byte", "09" + hex("xx2-08-22 12:00:00.123 UTC"),
       "\x09xx2-08-22 12:00:00.123 UTC"},
      {"UTC at position 24 is too early", "09" + hex("x2-08-22 12:00:00.123 UTC"), "before"},
      {"the first UTC counts", "09" + hex("UTC then " + text), "before"},
      {"no UTC", "09" + hex("2022-08-22 12:00:00.123 utc"), "before"},
  };
  for (const Row& row : rows) {
    frame.timestamp = "before";
    frame.hex = "untouched";
    Decode(Framed({row.frame}));
    EXPECT_EQ(frame.timestamp, row.timestamp) << row.name;
    EXPECT_EQ(frame.hex, "untouched") << row.name;
  }
}

TEST_F(KissRead, DataFramesFillTheBufferFromTheCommandByte) {
  std::vector<std::uint8_t> long_frame = {7};
  for (int k = 1; k < 300; ++k) long_frame.push_back(static_cast<std::uint8_t>(k));
  Decode(Framed({Escaped(long_frame)}));
  EXPECT_EQ(frame.hex.size(), 598u);
  Decode(Framed({"05 AA BB"}));
  EXPECT_EQ(frame.bytes[0], 5);
  EXPECT_EQ(frame.bytes[1], 0xAA);
  EXPECT_EQ(frame.bytes[2], 0xBB);
  EXPECT_EQ(frame.bytes[3], 3);      // left by the long frame
  EXPECT_EQ(frame.bytes[255], 255);  // its bytes past index 255 are not kept
  EXPECT_EQ(frame.hex, "AABB");
}

TEST_F(KissRead, SegmentsBetweenFendsOnly) {
  struct Row {
    const char* name;
    std::string capture;
    int frames;
    int records;
  };
  const std::string tel = TelemetryFrame(1);
  const Row rows[] = {
      {"empty capture", "", 0, 0},
      {"no FEND", tel, 0, 0},
      {"one FEND", tel + " C0 " + tel, 0, 0},
      {"frames outside the first and last FEND", tel + " C0 " + tel + " C0 " + tel, 1, 1},
      {"three FENDs in a row", "C0 C0 C0 " + tel + " C0", 1, 1},
  };
  for (const Row& row : rows) {
    hooks.calls.clear();
    state.records.ResetCount();
    Decode(row.capture);
    EXPECT_EQ(state.records.Count(), row.records) << row.name;
    EXPECT_EQ(
        hooks.Calls("ProgressSetMax"),
        std::vector<std::string>{"ProgressSetMax " + std::to_string(Bytes(row.capture).size())})
        << row.name;
    EXPECT_EQ(hooks.Calls("ProgressSetValue").size(), std::size_t(row.frames)) << row.name;
    EXPECT_EQ(hooks.Calls("PictureShow").size(), 1u) << row.name;
  }
}

// A capture is read a piece at a time: frames across the cuts between pieces give what the
// capture gives in one piece, and a frame too long for any KISS modem is dropped alike.
TEST_F(KissRead, FramesAcrossPiecesOfALargeFile) {
  const std::string unit = " C0 " + TelemetryFrame(1) + " C0 " + std::string(2 * 300, 'A');
  std::string hex = "C0 " + std::string(3 * kKissPendingLimit, '5');
  while (hex.size() < 2 * 3'000'000) hex += unit;
  hex += " C0";
  const std::vector<std::uint8_t> capture = Bytes(hex);
  Read({dir.Write("large.kss", Text(capture))});
  const int records = state.records.Count();
  const std::vector<std::string> progress = hooks.Calls("ProgressSet");
  state.records.ResetCount();
  hooks.calls.clear();
  KissCaptureDecode(state, frame, hooks, capture);
  EXPECT_GT(records, 5000);
  EXPECT_EQ(records, state.records.Count());
  EXPECT_EQ(progress, hooks.Calls("ProgressSet"));
  EXPECT_EQ(progress.back(), "ProgressSetValue " + std::to_string(capture.size()));
}

// A capture that cannot be opened, or whose reading fails, tells why; it still refreshes the
// panel and rebuilds the picture, and the next file is read.
TEST_F(KissRead, UnreadableFileIsToldAndStillRefreshesAndRebuilds) {
  const std::string good = dir.Write("good.kss", Text(Bytes(Framed({TelemetryFrame(5)}))));
  const std::pair<std::string, std::string> cases[] = {
      {dir.File("missing.kss"), "No such file or directory"},
      {dir.Path().string(), "Is a directory"},  // opens, but every read fails
  };
  for (const auto& [path, reason] : cases) {
    hooks.calls.clear();
    state.records.ResetCount();
    const std::vector<LoadStep> steps = Read({path, good});
    EXPECT_EQ(std::vector<std::string>(hooks.calls.begin() + 1, hooks.calls.begin() + 8),
              (std::vector<std::string>{"ProgressShow true", "ProgressSetMax 0", "BusyCursor false",
                                        "PanelRefreshAfterLoad", "ProgressShow false",
                                        "BlockMapSet " + BlockMapText(state.image_blocks),
                                        "PictureShow " + state.picture_path.string()}))
        << path;
    const auto failed = std::find_if(steps.begin(), steps.end(),
                                     [](const LoadStep& step) { return step.failure.has_value(); });
    ASSERT_NE(failed, steps.end()) << path;
    EXPECT_EQ(failed->failure->path, path);
    EXPECT_EQ(failed->failure->reason, reason);
    EXPECT_FALSE(failed->failure->load_stopped);
    EXPECT_EQ(state.records.Count(), 1) << path;  // the good file is still read
  }
}

TEST_F(KissRead, AReadFailingPartWayKeepsTheRecordsBeforeItAndTellsWhy) {
  const std::vector<std::uint8_t> capture =
      Bytes(Framed({TelemetryFrame(1), TelemetryFrame(2), TelemetryFrame(3)}));
  LoadOptions options;
  options.piece_size = 16;
  options.open = [&](const std::filesystem::path&) {
    return OpenedInput{std::make_unique<FailingReader>(capture, 80), {}};  // two frames and a bit
  };
  const std::vector<LoadStep> steps = Read({"bad.kss", "next.kss"}, options);
  ASSERT_EQ(state.records.Count(), 2 + 2);  // the next file fails alike
  int decoded = 0;
  for (const LoadStep& step : steps) decoded += step.decoded;
  EXPECT_EQ(decoded, 4);
  EXPECT_EQ(state.records.Slot(2).values[1], 2);
  std::vector<std::string> failures;
  for (const LoadStep& step : steps) {
    if (step.failure) failures.push_back(step.failure->path.string() + ": " + step.failure->reason);
  }
  EXPECT_EQ(failures, (std::vector<std::string>{"bad.kss: Input/output error",
                                                "next.kss: Input/output error"}));
  EXPECT_EQ(hooks.Calls("PanelRefreshAfterLoad").size(), 2u);
  EXPECT_TRUE(steps.back().done);
}

// The load's timestamp goes on from file to file; nothing from before the load (an earlier load,
// a live frame) stamps its records.
TEST_F(KissRead, FilesFollowEachOtherInOneRunOfRecords) {
  frame.timestamp = "in memory, before the load";
  const std::string a = dir.Write("a.kss", Text(Bytes(Framed({TelemetryFrame(1)}))));
  const std::string b = dir.Write(
      "b.kss",
      Text(Bytes(Framed({TelemetryFrame(2), std::string(kTimestampFrame), TelemetryFrame(3)}))));
  const std::string c = dir.Write("c.kss", Text(Bytes(Framed({TelemetryFrame(4)}))));
  Read({a, b, c});

  ASSERT_EQ(state.records.Count(), 4);
  const std::pair<double, std::string> expected[] = {
      {1, ""},
      {2, ""},
      {3, "2022-08-22 12:00:00"},
      {4, "2022-08-22 12:00:00"},  // a timestamp is never cleared, not even by a new file
  };
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(state.records.Slot(n).values[1], expected[n - 1].first) << n;
    EXPECT_EQ(state.records.Slot(n).timestamp, expected[n - 1].second) << n;
  }
  EXPECT_EQ(hooks.Calls("StatusSet"),
            (std::vector<std::string>{"StatusSet " + a, "StatusSet " + b, "StatusSet " + c}));
  EXPECT_EQ(state.current_file_path, c);
}

// A file read to its end without a KISS frame, or without a record, is told as such; the records
// name the last file that gave any, and a load that gave none names no file.
TEST_F(KissRead, FilesWithoutAFrameOrARecordAreToldAndTheLastFileWithRecordsNamesThem) {
  const std::string good = dir.Write("good.kss", Text(Bytes(Framed({TelemetryFrame(1)}))));
  const std::string image_block = "00 01 C1 05 00 00 02 15" + std::string(56, '5');
  const std::string wrong_length = "00 01 C1 05 00 00 02 15";
  struct Row {
    const char* name;
    std::string content;
    bool frameless;
    bool recordless;
  };
  const Row rows[] = {
      {"empty.kss", "", true, false},
      {"text.kss", "a station log\r\n", true, false},
      {"frame-ends.kss", Text(Bytes("C0 C0 C0")), true, false},
      {"timestamp.kss", Text(Bytes(Framed({std::string(kTimestampFrame)}))), false, true},
      {"image.kss", Text(Bytes(Framed({image_block}))), false, false},  // for the picture
      {"other.kss", Text(Bytes(Framed({"00 11 22 33"}))), false, true},
      {"short-image.kss", Text(Bytes(Framed({wrong_length}))), false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = dir.Write(row.name, row.content);
    std::vector<std::string> frameless;
    std::vector<std::string> recordless;
    for (const LoadStep& step : Read({good, path})) {
      EXPECT_FALSE(step.failure);
      if (step.frameless) frameless.push_back(step.frameless->path);
      if (step.recordless) recordless.push_back(step.recordless->path);
    }
    EXPECT_EQ(frameless,
              row.frameless ? std::vector<std::string>{path} : std::vector<std::string>{});
    EXPECT_EQ(recordless,
              row.recordless ? std::vector<std::string>{path} : std::vector<std::string>{});
    EXPECT_EQ(state.records_file_path, good);
    EXPECT_EQ(state.current_file_path, path);
    Read({path, dir.File("missing.kss")});
    EXPECT_EQ(state.records_file_path, "");
  }
}

// A load ended early (the window closed, another load opened) puts the pointer and the progress
// bar back and reads nothing more.
TEST_F(KissRead, ALoadEndedEarlyLeavesNothingShowingBusy) {
  const std::string path =
      dir.Write("a.kss", Text(Bytes(Framed({TelemetryFrame(1), TelemetryFrame(2)}))));
  LoadOptions options;
  options.piece_size = 8;
  {
    FileLoad load(state, hooks, {{path, InputKind::Kiss}}, options);
    load.Step();
    load.Step();
    hooks.calls.clear();
  }
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{"BusyCursor false", "ProgressShow false"}));
  EXPECT_EQ(state.records.Count(), 0);
}

TEST_F(KissRead, ImageBlocksAreKeptAcrossLoads) {
  const std::string data(56, 'A');
  const std::string block = "00 01 C1 07 00 00 02 15 " + data;  // store 2, block 7
  Decode(Framed({Escaped(Bytes(block))}));
  Decode(Framed({TelemetryFrame(1)}));
  const std::vector<std::string> maps = hooks.Calls("BlockMapSet");
  ASSERT_EQ(maps.size(), 2u);
  EXPECT_EQ(maps[0], maps[1]);
  EXPECT_EQ(state.image_blocks.stores[1][7], data);
  const std::string picture = TempFolder::Read(state.picture_path);
  ASSERT_EQ(picture.size(), std::size_t(kPictureBytes));
  EXPECT_EQ(picture.substr(263 * 28, 28), std::string(28, '\xAA'));
}

}  // namespace
}  // namespace zavaz3
