// SPDX-License-Identifier: GPL-3.0-or-later
#include "share/SidsForm.h"

#include <gtest/gtest.h>

#include <vector>

namespace zavaz3 {
namespace {

using namespace std::chrono;

// The body is form-encoded: the slash in the callsign becomes %2F and each colon of the timestamp
// %3A. The frame bytes are written as upper-case hex with no separators. The negative longitude
// -11.58198 is rounded to four places and shown as 11.5820W.
TEST(SidsForm, BodyHoldsEveryFieldInOrder) {
  StationSettings station;
  station.callsign = "DL1ABC/P";
  station.latitude = 48.13513;
  station.longitude = -11.58198;
  station.norad_id = 99999;
  const std::vector<std::uint8_t> bytes{0x00, 0xC0, 0xDB, 0x7F, 0xAB};
  const SidsFrame frame{bytes, sys_days(2024y / 3 / 10) + 14h + 5min + 9s + 120ms};
  EXPECT_EQ(SidsFormBody(frame, station, "0.2"),
            "noradID=99999&source=DL1ABC%2FP&timestamp=2024-03-10T14%3A05%3A09.120Z"
            "&frame=00C0DB7FAB&locator=longLat&longitude=11.5820W&latitude=48.1351N&version=0.2");
}

TEST(SidsForm, BodiesWrittenInTurnEachTakeTheirOwnTime) {
  StationSettings station;
  station.callsign = "N0CALL";
  station.latitude = 1;
  station.longitude = 2;
  station.norad_id = 3;
  // The parts are built once from the station and the version, and each SidsFormWrite then fills
  // the body from them and one frame.
  SidsFormParts parts = SidsFormPartsFor(station, "1");
  const std::vector<std::uint8_t> bytes{0x01};
  const sys_time<milliseconds> t = sys_days(2024y / 3 / 10) + 1s;
  std::string body;
  // The moments come in this order: the same moment twice, then one 1 ms later, then the first
  // moment again. Each write must show its own frame's time, so no time is carried over from the
  // previous write and equal times are not pushed apart.
  for (const auto& [moment, text] : std::vector<std::pair<sys_time<milliseconds>, std::string>>{
           {t, "00%3A00%3A01.000Z"},
           {t, "00%3A00%3A01.000Z"},  // the frames of one arrival
           {t + 1ms, "00%3A00%3A01.001Z"},
           {t, "00%3A00%3A01.000Z"}}) {
    // The same body string is passed every round, so the check needs only that the expected
    // timestamp stands directly before this frame somewhere in it.
    SidsFormWrite(body, parts, {bytes, moment});
    EXPECT_NE(body.find("&timestamp=2024-03-10T" + text + "&frame=01&"), std::string::npos) << body;
  }
}

TEST(SidsForm, TimestampAlwaysHasMilliseconds) {
  // An exact midnight still gets ".000", so the fraction always has three digits.
  EXPECT_EQ(SidsTimestampText(sys_days(2024y / 3 / 10)), "2024-03-10T00:00:00.000Z");
  EXPECT_EQ(SidsTimestampText(sys_days(1999y / 12 / 31) + 23h + 59min + 59s + 999ms + 900us),
            "1999-12-31T23:59:59.999Z");  // cut, not rounded into the next year
}

// The hemisphere letter follows the sign of the rounded value. -0.00004 rounds to 0.0000 and is
// shown as E and N, while -0.00005 rounds to 0.0001 and takes W and S. 179.99999 rounds up to
// 180.0000, and 48.13515 to 48.1352.
TEST(SidsForm, Coordinates) {
  struct Case {
    double degrees;
    const char* longitude;
    const char* latitude;
  };
  const Case cases[] = {
      {11.582, "11.5820E", "11.5820N"}, {-0.5, "0.5000W", "0.5000S"},
      {0.0, "0.0000E", "0.0000N"},      {-0.00004, "0.0000E", "0.0000N"},  // rounds to zero
      {-0.00005, "0.0001W", "0.0001S"}, {179.99999, "180.0000E", "180.0000N"},
      {-90, "90.0000W", "90.0000S"},    {48.13515, "48.1352E", "48.1352N"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SidsLongitudeText(c.degrees), c.longitude) << c.degrees;
    EXPECT_EQ(SidsLatitudeText(c.degrees), c.latitude) << c.degrees;
  }
}

// Letters, digits and "-._*" pass unchanged and a space becomes "+". Every other byte becomes %XX
// in upper-case hex, with each byte of a multi-byte UTF-8 character encoded on its own.
TEST(SidsForm, FormEncoding) {
  EXPECT_EQ(FormEncoded("aZ09-._*"), "aZ09-._*");
  EXPECT_EQ(FormEncoded("a b&c=d+e%"), "a+b%26c%3Dd%2Be%25");
  EXPECT_EQ(FormEncoded("\xC3\xA4\n"), "%C3%A4%0A");
}

}  // namespace
}  // namespace zavaz3
