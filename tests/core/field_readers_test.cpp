// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/FieldReaders.h"

#include <gtest/gtest.h>

#include <vector>

namespace zavaz3 {
namespace {

FrameBuffer FrameWith(std::initializer_list<std::uint8_t> bytes, int at = 10) {
  // The frame starts zeroed, and the bytes go from index 10 on, so readers are tested away from
  // the frame's start; the bytes must fit in the frame.
  FrameBuffer f{};
  for (std::uint8_t b : bytes) f[at++] = b;
  return f;
}

struct ReaderCase {
  const char* name;
  std::initializer_list<std::uint8_t> bytes;
  double (*read)(const FrameBuffer&, int);
  double expected;
};

// These wrappers give the 8-bit readers the double(const FrameBuffer&, int) shape the table's
// function pointer needs.
double U8(const FrameBuffer& f, int i) {
  return ReadU8(f, i);
}
double S8(const FrameBuffer& f, int i) {
  return ReadS8(f, i);
}

TEST(FieldReaders, ReadEdgeValues) {
  // Multi-byte readers are big-endian, with the first byte high. Signed readers apply two's
  // complement over the full width: 7,209 gives 7*256+209 = 2001, while 0,255 stays 255 because
  // the sign comes from the top byte.
  const ReaderCase cases[] = {
      {"u8 255", {255}, U8, 255},
      {"s8 127", {127}, S8, 127},
      {"s8 128", {128}, S8, -128},
      {"s8 255", {255}, S8, -1},
      {"u16 255 255", {255, 255}, ReadU16BE, 65535},
      {"u16 1 0 is big-endian", {1, 0}, ReadU16BE, 256},
      {"s16 128 0", {128, 0}, ReadS16BE, -32768},
      {"s16 255 255", {255, 255}, ReadS16BE, -1},
      {"s16 127 255", {127, 255}, ReadS16BE, 32767},
      {"s16 7 209", {7, 209}, ReadS16BE, 2001},
      {"s16 low byte 255 stays unsigned", {0, 255}, ReadS16BE, 255},
      {"u24 1 2 3", {1, 2, 3}, ReadU24BE, 66051},
      {"u24 0 1 0", {0, 1, 0}, ReadU24BE, 256},
      {"u24 max", {255, 255, 255}, ReadU24BE, 16777215},
  };
  for (const ReaderCase& c : cases) {
    EXPECT_EQ(c.read(FrameWith(c.bytes), 10), c.expected) << c.name;
  }
}

TEST(FieldReaders, AssembleTakesOnlyTheTopByteAsSigned) {
  // Bytes come lowest first. With false, the last byte's high bit makes the value negative, so
  // 0x800000 gives -8388608; with true, 0x8000 stays 32768.
  EXPECT_EQ(AssembleLittleEndian({0xFF, 0xFF, 0xFF}, false), -1);
  EXPECT_EQ(AssembleLittleEndian({0x00, 0x00, 0x80}, false), -8388608);
  EXPECT_EQ(AssembleLittleEndian({0xFF, 0x7F}, false), 32767);
  EXPECT_EQ(AssembleLittleEndian({0x00, 0x80}, true), 32768);
}

TEST(FieldReaders, AppendHexRoundTripsEveryByte) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    std::string text;
    AppendHex(text, &byte, 1);
    ASSERT_EQ(text.size(), 2u);
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos) << text;
    // Each byte becomes exactly two upper-case hex digits, which HexPairValue reads back to the
    // same value.
    EXPECT_EQ(HexPairValue(text), b) << text;
  }
  const std::uint8_t bytes[] = {0x00, 0x5A, 0xC0, 0xFF, 0x05, 0x0A};
  std::string out = "x";
  // AppendHex adds to the existing text rather than replacing it.
  AppendHex(out, bytes, 6);
  EXPECT_EQ(out, "x005AC0FF050A");
}

TEST(FieldReaders, HexPairValue) {
  // At most two hex digits are read, in either case, after leading blanks; reading stops at the
  // first non-hex character, and with no digit the result is 0 ("G1", "0x", "zz").
  const std::pair<const char*, int> cases[] = {
      {"ff", 255}, {"0A", 10}, {"1G", 1}, {"G1", 0},  {"", 0},     {"F", 15},
      {"0x", 0},   {"&H", 0},  {" 5", 5}, {"\t7", 7}, {"a\n", 10}, {"zz", 0},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(HexPairValue(text), value) << text;
}

// The looked-up road gives what the general reading gives, for every pair of bytes and for an odd
// last digit alone.
TEST(FieldReaders, HexPairsReadAsHexPairValueDoes) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const char pair[] = {static_cast<char>(a), static_cast<char>(b)};
      const std::string_view text(pair, 2);
      std::uint8_t read[1] = {};
      HexPairsRead(text, read, 1);
      // All 65536 pairs of chars are checked: the byte written must equal the low byte of
      // HexTextValue, and HexPairValue must agree with it.
      ASSERT_EQ(read[0], HexTextValue(text) & 0xFF) << a << " " << b;
      ASSERT_EQ(HexPairValue(text), HexTextValue(text)) << a << " " << b;
    }
  }
  std::uint8_t bytes[3] = {};
  // "0a" gives 0x0A, "G1" gives 0 because reading stops at G, and the lone last "f" gives 0x0F.
  HexPairsRead("0aG1f", bytes, 3);
  EXPECT_EQ(std::vector<int>(bytes, bytes + 3), (std::vector<int>{0x0A, 0, 0xF}));
}

}  // namespace
}  // namespace zavaz3
