// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/WebText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zavaz3 {
namespace {

// Each case pairs a text with the milliseconds QueryTimeParse must give, nullopt meaning refusal.
// A bare integer, even a negative one, is taken as milliseconds. An ISO time may drop its zone,
// its fraction, its seconds or its whole time part, and may use a space instead of "T"; whatever
// is dropped counts as zero. So "2025-12-13T21:50" is 1000 ms before "…21:50:01", and "2025-12-13"
// is 78 600 000 ms (21 h 50 min) before that. One to three fraction digits are read as tenths,
// hundredths or thousandths: ".1" is 100 ms.
TEST(QueryTime, TakesIsoTimesAndMilliseconds) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> ms;
  };
  // Impossible dates and times are refused, not rolled over: February 29 outside a leap year,
  // April 31, month 13 and hour 24. So are a dot with no digits, four fraction digits, trailing
  // text, an empty text and an integer too large to hold.
  const Case cases[] = {
      {"1765662601123", 1765662601123},
      {"-1000", -1000},
      {"2025-12-13T21:50:01.123Z", 1765662601123},
      {"2025-12-13T21:50:01.1Z", 1765662601100},
      {"2025-12-13T21:50:01Z", 1765662601000},
      {"2025-12-13T21:50:01", 1765662601000},
      {"2025-12-13 21:50:01", 1765662601000},
      {"2025-12-13T21:50", 1765662600000},
      {"2025-12-13", 1765584000000},
      {"1970-01-01T00:00:00.000Z", 0},
      {"2024-02-29", 1709164800000},
      {"2025-02-29", std::nullopt},  // no such day
      {"2025-04-31", std::nullopt},
      {"2025-13-01", std::nullopt},
      {"2025-12-13T24:00", std::nullopt},
      {"2025-12-13T21:50:01.", std::nullopt},
      {"2025-12-13T21:50:01.1234", std::nullopt},
      {"2025-12-13X", std::nullopt},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
      {"Z", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  // Streaming the text into the failure message makes a failing case name its own input.
  for (const Case& c : cases) EXPECT_EQ(QueryTimeParse(c.text), c.ms) << c.text;
}

// IsoTimeText and QueryTimeParse must be inverses. The cases include the epoch, a negative time
// and 253402300799999, which is one millisecond before the five-digit year checked below.
TEST(QueryTime, IsoTextReadsBack) {
  for (const std::int64_t ms : {0LL, 1765662601123LL, -1LL, 253402300799999LL, 951782400000LL}) {
    EXPECT_EQ(QueryTimeParse(IsoTimeText(ms)), ms) << IsoTimeText(ms);
  }
  EXPECT_EQ(IsoTimeText(1765662601123), "2025-12-13T21:50:01.123Z");
  // A negative time is written as the instant before the epoch, not with a minus sign.
  EXPECT_EQ(IsoTimeText(-1), "1969-12-31T23:59:59.999Z");
  // A year past 9999 gets a fifth digit rather than being clipped.
  EXPECT_EQ(IsoTimeText(253402300800000), "10000-01-01T00:00:00.000Z");
}

// '+' decodes to a space and "%3A" to ':'. The empty segment between "&&" is skipped. A name
// without '=' gives an empty value, and a name that is absent gives nullopt.
TEST(RequestTarget, DecodesPathAndFields) {
  const auto target =
      RequestTargetParse("/api/series?parameter=Battery+Volt&from=2025-12-13T00%3A00&&x");
  ASSERT_TRUE(target);
  EXPECT_EQ(target->path, "/api/series");
  EXPECT_EQ(target->Field("parameter"), "Battery Volt");
  EXPECT_EQ(target->Field("from"), "2025-12-13T00:00");
  EXPECT_EQ(target->Field("x"), "");
  EXPECT_EQ(target->Field("to"), std::nullopt);
}

// Refused targets are escapes that decode to control characters (%00, %0a), cut-off or non-hex
// escapes, a raw tab or DEL byte, an empty target and one not starting with '/'.
TEST(RequestTarget, RefusesBrokenEscapesAndControlCharacters) {
  for (const char* text : {"/a%00b", "/a%0a", "/a%", "/a%4", "/a%zz", "/?x=%00", "/?x=%1", "",
                           "api", "/a\tb", "/?a\x7f=1"}) {
    EXPECT_FALSE(RequestTargetParse(text)) << text;
  }
  // A path with ".." is only a name: nothing maps it to a file.
  EXPECT_EQ(RequestTargetParse("/%2e%2e/etc/passwd")->path, "/../etc/passwd");
}

// A bare port binds to loopback. An IPv6 address needs brackets, so "::1:8080" is refused. Port 0
// and ports above 65535 are refused. A name such as "localhost" passes this parser.
TEST(ListenAddress, DefaultsToLoopback) {
  struct Case {
    const char* text;
    const char* address;  // nullptr: refused
    int port;
  };
  const Case cases[] = {
      {"8080", "127.0.0.1", 8080},
      {"0.0.0.0:8080", "0.0.0.0", 8080},
      {"192.168.1.5:80", "192.168.1.5", 80},
      {"[::]:8080", "::", 8080},
      {"[::1]:65535", "::1", 65535},
      {"localhost:8080", "localhost", 8080},  // the server says it is no address
      {"0", nullptr, 0},
      {"65536", nullptr, 0},
      {"::1:8080", nullptr, 0},
      {":8080", nullptr, 0},
      {"8080x", nullptr, 0},
      {"", nullptr, 0},
      {"[]:80", nullptr, 0},
  };
  for (const Case& c : cases) {
    const auto listen = ListenAddressParse(c.text);
    if (c.address == nullptr) {
      EXPECT_FALSE(listen) << c.text;
      continue;
    }
    ASSERT_TRUE(listen) << c.text;
    EXPECT_EQ(listen->address, c.address);
    EXPECT_EQ(listen->port, c.port);
  }
}

// Each byte from 0x80 to 0xFF becomes two UTF-8 bytes: 0xB0 becomes C2 B0 and 0xFF becomes C3 BF.
TEST(Utf8, LatinOneBecomesUtf8) {
  EXPECT_EQ(Utf8FromLatin1("\xB0/s"), "\xC2\xB0/s");
  // Explicit lengths are needed because the embedded NUL would otherwise end both strings; it must
  // pass through unchanged.
  EXPECT_EQ(Utf8FromLatin1(std::string("a\0\xFF", 3)), std::string("a\0\xC3\xBF", 4));
}

}  // namespace
}  // namespace zavaz3
