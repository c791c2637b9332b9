// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/LiveClient.h"

#include <gtest/gtest.h>

#include <numeric>

#include "../../tools/samplegen/SampleFrames.h"
#include "core/FieldReaders.h"
#include "core/TelemetryDecoder.h"
#include "sources/FileLoad.h"
#include "sources/Kiss.h"
#include "support/FixedClock.h"
#include "support/Hex.h"
#include "support/RecordingHooks.h"
#include "support/TempFolder.h"

namespace zavaz3 {
namespace {

using testing::Bytes;
using Bytes_ = std::vector<std::uint8_t>;

// A 101-byte payload of the spacecraft: mission counter n, call and name, C0 and DB bytes in its
// tail so that its escaped form is longer than the payload.
Bytes_ Payload(int n) {
  // Payload(n) fills all kLivePayloadLength positions; the test below reads index 100 of it, and
  // its hex form is checked at 202 characters, so the length is 101.
  Bytes_ p(kLivePayloadLength);
  // Rising bytes from 0x30 give each position its own value, so a byte stored one place off fails
  // the check of frame[101] against Payload(258)[100].
  std::iota(p.begin(), p.end(), std::uint8_t{0x30});
  p[0] = 0;  // OBC ID
  p[3] = 0;
  // The counter is big-endian across bytes 4 and 5, with byte 3 as a zero high byte: 258 gives
  // 0x01 then 0x02, and the decoder reads it back as values[1] == 258.
  p[4] = static_cast<std::uint8_t>(n >> 8);
  p[5] = static_cast<std::uint8_t>(n);
  const std::string_view marks = "VI0VEZZAVAZ3";
  std::copy(marks.begin(), marks.end(), p.begin() + 6);
  // A FEND and a FESC inside the payload each take two bytes once escaped, which is why the
  // escaped frame must be longer than 102 bytes.
  p[60] = kFend;
  p[61] = kFesc;
  p[62] = kTfend;  // the two escapes must not merge into one
  return p;
}

// The escaped form after a command byte, without FENDs.
Bytes_ Escaped(const Bytes_& payload, std::uint8_t command = 0) {
  // The command byte goes in first and unescaped, and only the payload after it passes through the
  // KISS escaping.
  Bytes_ out{command};
  samples::AppendKissEscaped(out, payload);
  return out;
}

Bytes_ Framed(const Bytes_& frame) {
  // Every byte starts as FEND and the frame is copied over the middle, so only the first and last
  // bytes stay FEND.
  Bytes_ out(frame.size() + 2, kFend);
  std::copy(frame.begin(), frame.end(), out.begin() + 1);
  return out;
}

Bytes_ Join(std::initializer_list<Bytes_> parts) {
  Bytes_ out;
  // Parts are concatenated in the order given, so several frames can arrive in one read.
  for (const Bytes_& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::string HexOf(const Bytes_& bytes) {
  std::string hex;
  // AppendHex gives two characters per byte: the 101-byte payload becomes 202 characters, as the
  // first test asserts.
  AppendHex(hex, bytes.data(), bytes.size());
  return hex;
}

// Each test gets a new session, recording hooks, a fixed clock and a temporary capture folder, so
// daily files and records never carry over between tests.
class LiveClientTest : public ::testing::Test {
 protected:
  LiveClientTest() {
    // The hooks answer the label request with this text, and the daily file name is built from it:
    // date, '_', label, ".kss".
    hooks.source_label = "VI0VEZ (ZAVAZ3)";
    // The picture is kept in its own folder so the capture folder holds nothing but daily files,
    // which the emptiness and file-count checks rely on.
    state.picture_path = (picture_folder.Path() / "image.jpg").string();
  }

  // The result is the number of complete frames taken from the bytes, counting a frame refused at
  // the record limit, and 0 while a frame is still open.
  int Arrive(const Bytes_& bytes) { return TcpDataArrived(state, hooks, live, bytes); }
  std::filesystem::path Daily(const char* date = "2022-08-22") const {
    return folder.Path() / (std::string(date) + "_VI0VEZ (ZAVAZ3).kss");
  }
  std::string DailyBytes(const char* date = "2022-08-22") const {
    return testing::TempFolder::Read(Daily(date).string());
  }

  SessionState state;
  testing::RecordingHooks hooks;
  testing::FixedClock clock;
  testing::TempFolder folder;
  testing::TempFolder picture_folder;  // a file load rebuilds the picture; keep it out of the way
  // The same context is passed to every Arrive in a test, so the byte-by-byte and split-escape
  // tests see one call's unfinished frame finished by a later call.
  LiveContext live{&clock, folder.Path(), {}};
};

TEST_F(LiveClientTest, FramedFrameIsDecodedShownAndLogged) {
  // A marker in index 0 shows that decoding writes the payload from index 1 on.
  state.frame[0] = 0x77;
  const Bytes_ frame = Escaped(Payload(258), 0x05);
  // This proves the escapes are present, so the decoder must unescape before checking the length
  // rather than count raw bytes.
  ASSERT_GT(frame.size(), 102u) << "escaped form longer than command byte and payload";
  EXPECT_EQ(Arrive(Framed(frame)), 1);

  const std::string hex = HexOf(Payload(258));
  ASSERT_EQ(hex.size(), 202u);
  const std::string path = Daily().string();
  // The byte count in the status includes both FENDs: the file gets the frame as framed, escaped
  // form plus two delimiters.
  const std::string status = std::to_string(frame.size() + 2) + " bytes has been added to " + path;
  // The hooks are called in this order: monitor line with the clock's time and hex, navigator
  // range set to the record count, one panel refresh, the label request, and the status line.
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{
                             "MonitorAppend 2022-08-22 12:00:00.250 | " + hex + "\r\n",
                             "NavigatorSetMax 1",
                             "PanelRefreshLive",
                             "SourceLabelText",
                             "StatusSet " + status,
                         }));
  EXPECT_EQ(state.frame[0], 0x77) << "index 0 is not written";
  // Payload byte k lands at frame[k + 1], so the last of the 101 bytes is at index 101.
  EXPECT_EQ(state.frame[101], Payload(258)[100]);
  EXPECT_EQ(state.frame_hex, hex);
  ASSERT_EQ(state.records.Count(), 1);
  EXPECT_EQ(state.records.Slot(1).values[1], 258);
  EXPECT_EQ(RecordSourceLabel(state.records.Slot(1)), "VI0VEZ (ZAVAZ3)");
  EXPECT_EQ(state.records.Slot(1).timestamp, "2022-08-22 12:00:00.250");
  EXPECT_EQ(DailyBytes(), testing::Text(Framed(frame)));
}

TEST_F(LiveClientTest, BareArrivalIsOneFrameAndIsLoggedWithFends) {
  // Bytes with no FEND at all are still taken as one frame, and the file adds the FENDs they
  // lacked.
  const Bytes_ frame = Escaped(Payload(1));
  EXPECT_EQ(Arrive(frame), 1);
  EXPECT_EQ(DailyBytes(), testing::Text(Framed(frame)));
}

TEST_F(LiveClientTest, OtherLengthsAreDroppedWithoutTrace) {
  Bytes_ longer = Payload(1);
  longer.push_back(0);
  Bytes_ shorter = Payload(1);
  shorter.pop_back();
  // Payloads one byte too long or short, a bare command byte and a lone FESC all decode to a wrong
  // length and are dropped.
  for (const Bytes_& frame : {Escaped(longer), Escaped(shorter), Bytes_{0x00}, Bytes_{kFesc}}) {
    EXPECT_EQ(Arrive(Framed(frame)), 0);
  }
  // Back-to-back FENDs hold empty frames, which are skipped without a trace.
  EXPECT_EQ(Arrive(Bytes("C0 C0 C0")), 0);
  EXPECT_TRUE(hooks.calls.empty());
  EXPECT_EQ(state.records.Count(), 0);
  // Nothing dropped creates a daily file, so the folder stays empty.
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST_F(LiveClientTest, JoinedFramesAreEachDecodedAndLoggedWithOneRefresh) {
  const Bytes_ a = Escaped(Payload(1));
  const Bytes_ b = Escaped(Payload(2), 0x10);
  // The garbage ends in a FESC right before FEND, so it is an incomplete escape between two
  // delimiters, and it is neither counted nor written.
  const Bytes_ garbage = Bytes("C0 FF FF DB C0");
  EXPECT_EQ(Arrive(Join({Framed(a), garbage, Framed(b), Framed(a)})), 3);
  EXPECT_EQ(state.records.Count(), 3);
  EXPECT_EQ(state.records.Slot(2).values[1], 2);
  EXPECT_EQ(hooks.Calls("MonitorAppend").size(), 3u);
  // The panel refreshes once per read, while each frame gets its own monitor line and status.
  EXPECT_EQ(hooks.Calls("PanelRefreshLive").size(), 1u);
  EXPECT_EQ(hooks.Calls("StatusSet").size(), 3u);
  EXPECT_EQ(DailyBytes(), testing::Text(Join({Framed(a), Framed(b), Framed(a)})));
}

TEST_F(LiveClientTest, FrameSplitByteByByteCompletesOnItsLastByte) {
  const Bytes_ framed = Framed(Escaped(Payload(7)));
  // Every byte but the last arrives alone and completes nothing; the closing FEND finishes the
  // frame.
  for (std::size_t i = 0; i + 1 < framed.size(); ++i) {
    EXPECT_EQ(Arrive({framed[i]}), 0) << "byte " << i;
  }
  EXPECT_EQ(Arrive({framed.back()}), 1);
  EXPECT_EQ(state.records.Slot(1).values[1], 7);
  EXPECT_EQ(DailyBytes(), testing::Text(framed));
}

TEST_F(LiveClientTest, EscapeAtTheEndOfAReadIsCompletedByTheNext) {
  const Bytes_ framed = Framed(Escaped(Payload(9)));
  // The first FESC in the framed bytes starts an escape pair, so splitting right after it leaves
  // the pair's second byte for the next read.
  const auto fesc = std::find(framed.begin(), framed.end(), kFesc);
  ASSERT_NE(fesc, framed.end());
  EXPECT_EQ(Arrive({framed.begin(), fesc + 1}), 0);
  EXPECT_EQ(Arrive({fesc + 1, framed.end()}), 1);
  EXPECT_EQ(state.frame_hex, HexOf(Payload(9)));
}

TEST_F(LiveClientTest, FramesOnBothSidesOfUtcMidnightGoToTwoFiles) {
  // The date part of the clock's time picks the daily file: 23:59:59.900 and 00:00:00.100 fall on
  // two days and so in two files.
  clock.local = {2022, 8, 22, 23, 59, 59, 900};
  Arrive(Framed(Escaped(Payload(1))));
  clock.local = {2022, 8, 23, 0, 0, 0, 100};
  Arrive(Framed(Escaped(Payload(2))));
  EXPECT_EQ(DailyBytes("2022-08-22"), testing::Text(Framed(Escaped(Payload(1)))));
  EXPECT_EQ(DailyBytes("2022-08-23"), testing::Text(Framed(Escaped(Payload(2)))));
}

TEST_F(LiveClientTest, UnwritableCaptureFileStillDecodesAndSaysSo) {
  // The folder named here is never created, so the write fails; the frame is still decoded, and
  // the status gives the byte count, the path and the system's error text.
  live.capture_folder = folder.Path() / "missing";
  const Bytes_ framed = Framed(Escaped(Payload(1)));
  EXPECT_EQ(Arrive(framed), 1);
  EXPECT_EQ(state.records.Count(), 1);
  EXPECT_EQ(hooks.status, std::to_string(framed.size()) + " bytes could not be added to " +
                              (live.capture_folder / "2022-08-22_VI0VEZ (ZAVAZ3).kss").string() +
                              ": No such file or directory");
}

TEST_F(LiveClientTest, FramePastTheRecordLimitIsLoggedAndTheLimitStaysInTheStatusLine) {
  NullDisplayHooks quiet;
  // DecodeTelemetryFrame is called kMaxRecords times on whatever state.frame holds, which fills
  // the store before the live frame comes.
  for (int n = 0; n < RecordStore::kMaxRecords; ++n) DecodeTelemetryFrame(state, quiet);
  const Bytes_ frame = Escaped(Payload(9));
  // A refused frame still counts as taken: it is not shown and adds no record, but it is written
  // to the file, and the status names the limit.
  EXPECT_EQ(Arrive(Framed(frame)), 1);
  EXPECT_EQ(state.records.Count(), RecordStore::kMaxRecords);
  EXPECT_TRUE(hooks.Calls("MonitorAppend").empty());
  EXPECT_TRUE(hooks.Calls("PanelRefreshLive").empty());
  EXPECT_EQ(hooks.status, kRecordLimitMessage);
  EXPECT_EQ(DailyBytes(), testing::Text(Framed(frame)));  // the bytes are kept all the same
}

TEST_F(LiveClientTest, RadioBytesNeverSteerTheCaptureFolder) {
  // The label carries slashes, backslashes, reserved characters, control bytes, DEL, a C1 byte, an
  // embedded NUL and a Latin-1 byte, and every one of them except '.' and the Latin-1 byte becomes
  // '_'.
  hooks.source_label = std::string("../../etc/x\\y:z*?\"<>|\x01\x7F\x85", 24) + '\0' + "\xB0";
  Arrive(Framed(Escaped(Payload(1))));
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    files.push_back(entry.path());
  }
  // Because each path separator was replaced, the label gives a single file directly in the
  // capture folder.
  ASSERT_EQ(files.size(), 1u);
  // Latin-1 bytes of the label are written as UTF-8, the file names' encoding here.
  EXPECT_EQ(files[0].filename().string(), "2022-08-22_.._.._etc_x_y_z__________\xC2\xB0.kss");
}

TEST(LiveClient, FileNameSafeReplacesOnlyWhatCouldSteerAPath) {
  EXPECT_EQ(FileNameSafe("VI0VEZ (ZAVAZ3)"), "VI0VEZ (ZAVAZ3)");
  // The nine characters that are reserved in file names on common systems each become '_'.
  EXPECT_EQ(FileNameSafe("a/b\\c<d>e:f\"g|h?i*j"), "a_b_c_d_e_f_g_h_i_j");
  // The length is given so that the leading NUL stays in the string; control bytes, DEL and C1
  // bytes are replaced.
  EXPECT_EQ(FileNameSafe(std::string("\0\t\x1F\x7F\x9F", 5)), "_____");
  // Printable Latin-1 bytes and dots pass through unchanged.
  EXPECT_EQ(FileNameSafe("\xA0\xE4."), "\xA0\xE4.");
  // Only the date part of the timestamp is used, and an empty label still leaves the '_'
  // separator.
  EXPECT_EQ(DailyCapturePath("dir", "2022-08-22 12:00:00.250", "").filename(), "2022-08-22_.kss");
}

TEST(LiveClient, ConnectionStatesGiveTextAndLamp) {
  struct Case {
    int state;  // the number of a ConnectionState, or one outside the table
    std::string_view text;
    std::optional<LampColour> lamp;
  };
  // The lamps are RGB triples: grey when closed, yellow while a connection is in progress or
  // closing, green when connected, red on error.
  const LampColour grey{192, 192, 192}, yellow{255, 255, 0}, green{0, 255, 0}, red{255, 0, 0};
  const Case cases[] = {
      {0, "Closed", grey},
      {1, "Open", yellow},
      {2, "Listening", yellow},
      {3, "Connection pending", yellow},
      {4, "Resolving host", yellow},
      {5, "Host resolved", yellow},
      {6, "Connecting", yellow},
      {7, "Connected", green},
      {8, "Peer is closing the connection", yellow},
      {9, "Error", red},
      {-1, "", std::nullopt},
      {10, "", std::nullopt},
  };
  for (const Case& c : cases) {
    // The cast lets numbers outside the table reach the function; for those it returns empty text
    // and no lamp.
    const ConnectionStateView view = ConnectionStateText(static_cast<ConnectionState>(c.state));
    EXPECT_EQ(view.text, c.text) << c.state;
    EXPECT_EQ(view.lamp, c.lamp) << c.state;
  }
}

// A live frame that arrives between two steps of a KISS file load takes the next record number,
// and its arrival time becomes the timestamp of the file's frames after it.
TEST_F(LiveClientTest, LiveFrameDuringAFileLoadTakesTheNextRecord) {
  // An all-zero 36-byte frame with the marks at offset 7 needs no escaping, so it can be framed
  // raw.
  Bytes_ telemetry(36);
  const std::string_view marks = "VI0VEZZAVAZ3";
  std::copy(marks.begin(), marks.end(), telemetry.begin() + 7);
  const Bytes_ file_timestamp = Bytes("09 00 00 01 82 C5 6C 86 00");  // 2022-08-22 12:00:00
  const Bytes_ capture =
      Join({Framed(file_timestamp), Framed(telemetry), Framed(telemetry), Framed(telemetry)});
  clock.local = {2022, 8, 22, 13, 14, 15, 678};
  LoadOptions options;
  options.open = [&](const std::filesystem::path&) {
    return OpenedInput{std::make_unique<MemoryByteReader>(capture), {}};
  };
  // A framed timestamp takes 9 + 2 = 11 bytes and a framed telemetry frame 36 + 2 = 38, so the
  // first piece ends right after the first telemetry frame.
  options.piece_size = 11 + 38;  // the first step reads the timestamp and one telemetry frame
  FileLoad load(state, hooks, {{"capture.kss", InputKind::Kiss}}, options);
  int steps = 0;
  LoadRun(load, [&](const LoadStep&) {
    // The live frame arrives after the second step, once the first file frame is already record 1.
    if (++steps == 2) Arrive(Framed(Escaped(Payload(5))));
  });

  ASSERT_EQ(state.records.Count(), 4);
  // The expected times below show the live frame's arrival time replacing the file's stamp for the
  // file frames that follow it.
  EXPECT_EQ(state.records.Slot(1).timestamp, "2022-08-22 12:00:00");
  EXPECT_EQ(state.records.Slot(2).values[1], 5);
  EXPECT_EQ(state.records.Slot(2).timestamp, "2022-08-22 13:14:15.678");
  EXPECT_EQ(state.records.Slot(3).timestamp, "2022-08-22 13:14:15.678");
  EXPECT_EQ(state.records.Slot(4).timestamp, "2022-08-22 13:14:15.678");
  // The daily file holds only the live frame; frames read from the file being loaded are not
  // written to it.
  EXPECT_EQ(DailyBytes(), testing::Text(Framed(Escaped(Payload(5)))));
}

}  // namespace
}  // namespace zavaz3
