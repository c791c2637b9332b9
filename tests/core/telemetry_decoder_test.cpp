// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/TelemetryDecoder.h"

#include <gtest/gtest.h>

#include "core/FieldReaders.h"
#include "support/Hex.h"
#include "support/RecordingHooks.h"

namespace zavaz3 {
namespace {

using testing::Bytes;
using testing::RecordingHooks;

// A telemetry frame of the spacecraft, 35 bytes from the byte after the KISS command byte.
constexpr std::string_view kGoldenFrame =
    "80 0000 010203 564930 56455A 5A4156 415A33 0100 0007 B0 EC 7F 2D A5 3C 07D1 FFFF 8000 01";

// Copies the bytes of the hex text into frame.bytes from index 1 on and leaves index 0 as it was,
// so the first byte of kGoldenFrame, 0x80, lands where the decoder reads OBC ID.
void Place(FrameState& frame, std::string_view hex) {
  const std::vector<std::uint8_t> bytes = Bytes(hex);
  std::copy(bytes.begin(), bytes.end(), frame.bytes.begin() + 1);
}

// Looks a parameter up by name in kParameters; an unknown name fails the test but returns 0, so
// the test goes on reading parameter 0 instead of indexing out of range.
int Index(std::string_view name) {
  for (int k = 0; k < kParameterCount; ++k) {
    if (kParameters[k].name == name) return k;
  }
  ADD_FAILURE() << "no parameter " << name;
  return 0;
}

// Traced values: bytes 010203 read big-endian as 24 bits give 66051, 0100 gives 256, B0 is 176
// scaled by 0.02, EC read signed is -20, 07D1 is 2001, FFFF signed is -1 and 8000 is -32768.
TEST(DecodeTelemetryFrame, GoldenFrameByParameterName) {
  SessionState state;
  FrameState frame;
  RecordingHooks hooks;
  Place(frame, kGoldenFrame);
  frame.timestamp = "2022-08-22 12:00:00";
  // The hex text is only echoed into the monitor line; the fields come from frame.bytes.
  frame.hex = "800000";
  ASSERT_TRUE(DecodeTelemetryFrame(state, frame, hooks));

  // Slots are numbered from 1, so the first decode of a fresh session fills slot 1.
  const TelemetryRecord& r = state.records.Slot(1);
  const std::pair<const char*, double> expected[] = {
      {"OBC ID", 128},
      {"Mission Counter", 66051},
      {"Total Resets", 256},
      {"Swap Resets", 7},
      {"Battery Volt", 176 * 0.02},
      {"MCU Temp", -20},
      {"PA Temp", 127},
      {"Processor Curr", 45},
      {"MCU Volt 3V3", 165 * 0.02},
      {"MCU Volt 1V2", 60 * 0.02},
      {"Angular Rate X", 2001},
      {"Angular Rate Y", -1},
      {"Angular Rate Z", -32768},
      {"Ant Burnwire", 1},
  };
  // Exact equality holds for the scaled values because the store keeps raw times scale, the same
  // product written here, as FieldsAsTheirReadersGiveThem requires.
  for (const auto& [name, value] : expected) EXPECT_EQ(r.values[Index(name)], value) << name;
  EXPECT_EQ(r.source_call, "VI0VEZ");
  EXPECT_EQ(r.source_name, "ZAVAZ3");
  EXPECT_EQ(r.timestamp, "2022-08-22 12:00:00");
  // The order matters: the monitor line is sent before the navigator learns the new record count.
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{"MonitorAppend 2022-08-22 12:00:00 | 800000\r\n",
                                                   "NavigatorSetMax 1"}));
}

// A default FrameState is all zero bytes, so every field reads 0 and the call and name texts are
// six NUL chars each, not empty strings.
TEST(DecodeTelemetryFrame, ZeroFrameGivesZerosAndNulTexts) {
  SessionState state;
  FrameState frame;
  RecordingHooks hooks;
  DecodeTelemetryFrame(state, frame, hooks);
  const TelemetryRecord& r = state.records.Slot(1);
  for (double v : r.values) EXPECT_EQ(v, 0);
  EXPECT_EQ(r.source_call, std::string(6, '\0'));
  EXPECT_EQ(r.source_name, std::string(6, '\0'));
}

TEST(DecodeTelemetryFrame, EveryDecodeAppendsOneRecordAndOneLine) {
  SessionState state;
  FrameState frame;
  RecordingHooks hooks;
  Place(frame, kGoldenFrame);
  for (int n = 1; n <= 3; ++n) {
    // bytes[4] is the most significant byte of the 24-bit field at 4..6, so decode n gives n*65536
    // + 0x0203; for n = 3 that is 197123.
    frame.bytes[4] = static_cast<std::uint8_t>(n);
    frame.hex = std::to_string(n);
    DecodeTelemetryFrame(state, frame, hooks);
  }
  EXPECT_EQ(state.records.Count(), 3);
  EXPECT_EQ(hooks.navigator_max, 3);
  // The timestamp is empty here, so each line is just " | ", the hex and CRLF.
  EXPECT_EQ(hooks.monitor, " | 1\r\n | 2\r\n | 3\r\n");
  EXPECT_EQ(state.records.Slot(3).values[1], 3 * 65536 + 0x0203);
  // The same frame twice gives two equal records with consecutive numbers.
  EXPECT_EQ(state.records.Slot(2).source_call, state.records.Slot(3).source_call);
}

// Each field holds what its reader in FieldReaders.h gives, for every value of each of its bytes
// with the other bytes of the frame low, high and mixed.
TEST(DecodeTelemetryFrame, FieldsAsTheirReadersGiveThem) {
  // Maps each reader kind to its function in FieldReaders.h at the parameter's frame_index; the
  // final return 0 only covers a reader value outside the five cases.
  const auto read = [](const FrameBuffer& f, const ParameterSpec& p) -> double {
    switch (p.reader) {
      case FieldReader::U8:
        return ReadU8(f, p.frame_index);
      case FieldReader::S8:
        return ReadS8(f, p.frame_index);
      case FieldReader::U16BE:
        return ReadU16BE(f, p.frame_index);
      case FieldReader::S16BE:
        return ReadS16BE(f, p.frame_index);
      case FieldReader::U24BE:
        return ReadU24BE(f, p.frame_index);
    }
    return 0;
  };
  SessionState state;
  FrameState frame;
  NullDisplayHooks hooks;
  // Neighbouring bytes all clear, all set, only the high bit, all but the high bit, and a mixed
  // pattern, so a field that picks up a wrong byte or a wrong sign shows.
  for (const std::uint8_t rest : {0x00, 0xFF, 0x80, 0x7F, 0x5A}) {
    for (int at = 1; at <= kTelemetryFrameLength; ++at) {
      for (int value = 0; value < 256; ++value) {
        frame.bytes.fill(rest);
        frame.bytes[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(value);
        // Resetting before each decode makes it write slot 1 again, so Value(1, k) is always the
        // record just decoded and the store never fills.
        state.records.ResetCount();
        ASSERT_TRUE(DecodeTelemetryFrame(state, frame, hooks));
        for (int k = 0; k < kParameterCount; ++k) {
          ASSERT_EQ(state.records.Value(1, k),
                    read(frame.bytes, kParameters[k]) * kParameters[k].scale)
              << kParameters[k].name << " byte " << at << " = " << value;
        }
      }
    }
  }
}

// The monitor line is made on the stack up to 512 chars and on the heap past them.
TEST(DecodeTelemetryFrame, MonitorLineOfAnyLength) {
  const std::string timestamp = "2022-08-22 12:00:00.000";
  // 512 less the 23-char timestamp less 5 for " | " and "\r\n" is 484, the hex length at which the
  // line is exactly 512 chars; one below and one above test both sides.
  const std::size_t around_the_stack = 512 - timestamp.size() - 5;
  for (const std::size_t hex_size : {std::size_t{0}, std::size_t{70}, around_the_stack - 1,
                                     around_the_stack, around_the_stack + 1, std::size_t{2000}}) {
    SessionState state;
    FrameState frame;
    RecordingHooks hooks;
    frame.timestamp = timestamp;
    for (std::size_t i = 0; i < hex_size; ++i) frame.hex.push_back("0123456789ABCDEF"[i % 16]);
    ASSERT_TRUE(DecodeTelemetryFrame(state, frame, hooks));
    EXPECT_EQ(hooks.monitor, timestamp + " | " + frame.hex + "\r\n") << hex_size;
  }
}

// A shorter timestamp and zeroed bytes written into the reused slot 1 show that no tail of the
// longer old text and no old value survive.
TEST(DecodeTelemetryFrame, ReusedSlotKeepsNothingOfItsEarlierRecord) {
  SessionState state;
  FrameState frame;
  RecordingHooks hooks;
  Place(frame, kGoldenFrame);
  frame.timestamp = "old timestamp of some length";
  DecodeTelemetryFrame(state, frame, hooks);
  state.records.ResetCount();
  frame.bytes = {};
  frame.timestamp = "";
  DecodeTelemetryFrame(state, frame, hooks);
  const TelemetryRecord& r = state.records.Slot(1);
  EXPECT_EQ(r.timestamp, "");
  EXPECT_EQ(r.values[Index("Mission Counter")], 0);
  EXPECT_EQ(r.source_call, std::string(6, '\0'));
}

TEST(DecodeTelemetryFrame, RefusesFramesPastTheRecordLimit) {
  SessionState state;
  FrameState frame;
  NullDisplayHooks quiet;
  for (int n = 0; n < RecordStore::kMaxRecords; ++n)
    ASSERT_TRUE(DecodeTelemetryFrame(state, frame, quiet));
  RecordingHooks hooks;
  // After kMaxRecords decodes the next one is refused, the count stays and no hook is called.
  EXPECT_FALSE(DecodeTelemetryFrame(state, frame, hooks));
  EXPECT_EQ(state.records.Count(), RecordStore::kMaxRecords);
  EXPECT_TRUE(hooks.calls.empty());  // not even the monitor line: the caller tells the limit
}

// After ResetCount, slots past the count still hold their records, a slot never written reads as
// an empty record, and slots 0 and 500000 give an empty record too.
TEST(RecordStore, SlotsOutsideTheCountKeepTheirContents) {
  SessionState state;
  FrameState frame;
  NullDisplayHooks hooks;
  Place(frame, kGoldenFrame);
  DecodeTelemetryFrame(state, frame, hooks);
  DecodeTelemetryFrame(state, frame, hooks);
  state.records.ResetCount();
  EXPECT_EQ(state.records.Slot(2).source_call, "VI0VEZ");
  EXPECT_EQ(state.records.Slot(3).source_call, "");  // never written: an empty record
  EXPECT_EQ(state.records.Slot(500000).values[1], 0);
  EXPECT_EQ(state.records.Slot(0).timestamp, "");
}

// Up to 15 significant digits as 1/3 shows, no trailing zeros (255*0.02 gives "5.1"), negative
// zero as "0", no exponent for 0.00001, and the separator in place of the point.
TEST(ValueText, GeneralNumberFormat) {
  const std::tuple<double, char, const char*> cases[] = {
      {176 * 0.02, '.', "3.52"},
      {176 * 0.02, ',', "3,52"},
      {255 * 0.02, '.', "5.1"},
      {2001, '.', "2001"},
      {-20, ',', "-20"},
      {0, '.', "0"},
      {-0.0, '.', "0"},
      {16777215, '.', "16777215"},
      {0.02, '.', "0.02"},
      {165 * 0.02, ',', "3,3"},
      {1.0 / 3, '.', "0.333333333333333"},
      {0.00001, '.', "0.00001"},
  };
  for (const auto& [value, separator, text] : cases) {
    EXPECT_EQ(ValueText(value, separator), text) << value;
  }
}

// Words stand only for the listed values of these parameters; a nearby number such as 2 on Ant
// Burnwire, 2000 on Z or -2001 on Y stays a number.
TEST(ValueBoxText, StatusWordsReplaceOnlySomeNumbers) {
  const std::tuple<const char*, double, std::string> cases[] = {
      {"OBC ID", 0, "NOMINAL"},
      {"OBC ID", 128, "REDUNDANT"},
      {"OBC ID", 5, "5"},
      {"Ant Burnwire", 0, "DISABLED"},
      {"Ant Burnwire", 1, "ENABLED"},
      {"Ant Burnwire", 2, "2"},
      {"Angular Rate X", 2001, "OFF"},
      {"Angular Rate Z", 2000, "2000"},
      {"Angular Rate Y", -2001, "-2001"},
      {"Battery Volt", 176 * 0.02, "3,52"},
      {"Mission Counter", 2001, "2001"},
  };
  for (const auto& [name, value, text] : cases) {
    EXPECT_EQ(ValueBoxText(Index(name), value, ','), text) << name << " " << value;
  }
}

// Members of one group get the same group pointer, listing Battery Volt first; parameters outside
// any group get nullptr.
TEST(Parameters, GroupsAreSharedByTheirMembers) {
  EXPECT_EQ(GroupOf(Index("MCU Volt 3V3")), GroupOf(Index("Battery Volt")));
  EXPECT_EQ(GroupOf(Index("MCU Volt 3V3"))->members[0], Index("Battery Volt"));
  EXPECT_EQ(GroupOf(Index("Processor Curr")), nullptr);
  EXPECT_EQ(GroupOf(Index("Mission Counter")), nullptr);
  EXPECT_EQ(kParameters[Index("Angular Rate Y")].unit, "\xB0/s");
}

}  // namespace
}  // namespace zavaz3
