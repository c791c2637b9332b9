// SPDX-License-Identifier: GPL-3.0-or-later
#include "share/TelemetryFetch.h"

#include <gtest/gtest.h>

#include <sstream>

#include "share/ExportMerge.h"

namespace zavaz3 {
namespace {

using namespace std::chrono;

// The result is dereferenced without a check, so At is used only on texts known to be valid.
SysSeconds At(std::string_view text) {
  return *FetchTimeParsed(text);
}

// A date alone means midnight UTC, and the text is written back with T and Z. The rejected texts
// are: 29 February of a non-leap year, hour 24, no Z, an unpadded month, another date order, and a
// space in place of T.
TEST(TelemetryFetch, Times) {
  EXPECT_EQ(FetchTimeText(At("2024-03-10")), "2024-03-10T00:00:00Z");
  EXPECT_EQ(FetchTimeText(At("2024-02-29T23:59:59Z")), "2024-02-29T23:59:59Z");
  for (const char* bad : {"2023-02-29", "2024-03-10T24:00:00Z", "2024-03-10T12:00:00", "2024-3-10",
                          "10.03.2024", "2024-03-10 12:00:00Z"}) {
    EXPECT_FALSE(FetchTimeParsed(bad)) << bad;
  }
}

// With nothing held, one range runs from since with no end. With a held span, the first range
// starts at the newest held time and ends at until if one is given. A second range, ending at the
// oldest held time, is added only when since lies before it. An until before the newest held time
// leaves nothing to ask for.
TEST(TelemetryFetch, RangesAskOnlyForWhatIsNotHeld) {
  const ExportSpan held{At("2024-03-10T12:00:00Z"), At("2024-03-01")};
  struct Case {
    const char* name;
    std::optional<ExportSpan> held;
    std::optional<SysSeconds> since, until;
    std::vector<FetchRange> ranges;
  };
  const Case cases[] = {
      {"nothing held",
       std::nullopt,
       At("2024-01-01"),
       std::nullopt,
       {{At("2024-01-01"), std::nullopt, false}}},
      {"held: newer only", held, std::nullopt, std::nullopt, {{held.newest, std::nullopt, true}}},
      {"since within what is held",
       held,
       At("2024-03-05"),
       std::nullopt,
       {{held.newest, std::nullopt, true}}},
      {"since further back",
       held,
       At("2024-02-01"),
       At("2024-03-20"),
       {{held.newest, At("2024-03-20"), true}, {At("2024-02-01"), held.oldest, false}}},
      {"until before the newest", held, std::nullopt, At("2024-03-05"), {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FetchRanges(c.held, c.since, c.until), c.ranges) << c.name;
  }
  // The start and end follow the satellite number, with their colons encoded as %3A.
  EXPECT_EQ(TelemetryUrl("https://db.example/api/", 99999,
                         {At("2024-03-10T12:00:00Z"), At("2024-03-11"), true}),
            "https://db.example/api/telemetry/?satellite=99999&start=2024-03-10T12%3A00%3A00Z"
            "&end=2024-03-11T00%3A00%3A00Z");
}

// In the object shape, a frame is dropped if it is empty, its time does not parse, or its text is
// not hex, so two of the five remain. The hex is upper-cased and fractional seconds are cut. A
// null or missing observation id is left empty, and the "|" in the observer becomes a space so
// each line keeps four fields.
TEST(TelemetryFetch, PagesInBothShapes) {
  const TelemetryPage object = TelemetryPageParsed(
      R"({"count": 3, "next": "https://db.example/api/telemetry/?page=2", "previous": null,
          "results": [
            {"timestamp": "2024-03-10T14:05:09Z", "frame": "00c0ab", "observation_id": 123,
             "observer": "DL1ABC-JN58"},
            {"timestamp": "2024-03-10T14:05:08.500000Z", "frame": "01", "observation_id": null,
             "observer": "a|b"},
            {"timestamp": "2024-03-10T14:05:07Z", "frame": ""},
            {"timestamp": "yesterday", "frame": "02"},
            {"timestamp": "2024-03-10T14:05:07Z", "frame": "zz"}]})",
      "");
  EXPECT_EQ(object.error, "");
  EXPECT_EQ(object.next, "https://db.example/api/telemetry/?page=2");
  ASSERT_EQ(object.lines.size(), 2u);
  EXPECT_EQ(object.lines[0].text, "2024-03-10 14:05:09|00C0AB|123|DL1ABC-JN58");
  EXPECT_EQ(object.lines[1].text, "2024-03-10 14:05:08|01||a b");

  // In the list shape, the next link comes from the Link header's rel="next" entry.
  const TelemetryPage list = TelemetryPageParsed(
      R"([{"timestamp": "2024-03-10T14:05:09Z", "frame": "AB", "observer": "X"}])",
      R"(<https://db.example/p1>; rel="prev", <https://db.example/p3>; rel="next")");
  EXPECT_EQ(list.next, "https://db.example/p3");
  ASSERT_EQ(list.lines.size(), 1u);
  // An empty list with no Link header has no next link. HTML is not JSON, and an object with no
  // results list is a separate error.
  EXPECT_EQ(TelemetryPageParsed("[]", "").next, "");
  EXPECT_EQ(TelemetryPageParsed("<html>", "").error, "the answer is no JSON");
  EXPECT_EQ(TelemetryPageParsed(R"({"detail": "x"})", "").error, "the answer holds no frames");
}

// The scheme and host are lower-cased. The port defaults by scheme, with no default for ftp, and
// an empty port after the colon also takes the default. User info, query and fragment are dropped,
// and an "@" after "#" does not mark user info. The brackets of an IPv6 host are stripped.
TEST(TelemetryFetch, UrlOrigins) {
  struct Case {
    const char* url;
    std::optional<UrlOrigin> origin;
  };
  const Case cases[] = {
      {"https://db.satnogs.org/api/", UrlOrigin{"https", "db.satnogs.org", 443}},
      {"HTTP://Host.Example:8080", UrlOrigin{"http", "host.example", 8080}},
      {"http://host.example:/x", UrlOrigin{"http", "host.example", 80}},
      {"https://user:pw@host.example?q", UrlOrigin{"https", "host.example", 443}},
      {"https://host.example#@evil.example", UrlOrigin{"https", "host.example", 443}},
      {"http://[::1]:8000/api/", UrlOrigin{"http", "::1", 8000}},
      {"ftp://host.example/", UrlOrigin{"ftp", "host.example", std::nullopt}},
      {"/api/telemetry/", std::nullopt},
      {"//host.example/", std::nullopt},
      {"http:///api/", std::nullopt},
      {"http://host.example:http/", std::nullopt},
      {"http://host.example:65536/", std::nullopt},
      {"http://[::1/", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(UrlOriginParsed(c.url), c.origin) << c.url;
  // Text puts the brackets back and adds the default port, and it leaves out the user name and
  // password.
  EXPECT_EQ(UrlOriginParsed("http://[::1]/")->Text(), "http://[::1]:80");
  EXPECT_EQ(UrlOriginParsed("https://u:secret@h/")->Text(), "https://h:443");
}

// Lines count as duplicates when their time, frame and observer agree, whatever their observation
// ids. The earlier input's line wins, so held's "AA|1|S1" is written and newer's is dropped.
// held's CR LF lines are written with the "\n" passed in.
TEST(ExportMerge, NewestFirstWithoutExactDuplicates) {
  std::istringstream held(
      "2024-03-10 12:00:05|AA|1|S1\r\n"
      "2024-03-10 12:00:00|BB|2|S1\r\n"
      "2024-03-10 11:00:00|CC|3|S2\r\n");
  std::istringstream newer(
      "2024-03-10 13:00:00|DD||S3\n"
      "2024-03-10 12:00:05|AA||S1\n"    // the same frame again (other observation id)
      "2024-03-10 12:00:05|AA||S2\n");  // heard by another station: kept
  std::istringstream older("2024-03-10 11:00:00|CC|3|S2\n2024-03-09 10:00:00|EE|4|S1\n");
  std::istream* inputs[] = {&held, &newer, &older};
  std::ostringstream out;
  std::string inputs_written;  // the input of each line written
  const MergeCounts counts =
      ExportMerge(inputs, out, "\n", [&](std::size_t input, std::string_view line) {
        // The callback runs once the line is written, so out already ends with it.
        EXPECT_EQ(out.str().substr(out.str().size() - line.size() - 1), std::string(line) + "\n");
        inputs_written += std::to_string(input);
      });
  // The digits are the inputs in write order: DD from newer, AA from held, AA from newer with S2,
  // then BB and CC from held and EE from older.
  EXPECT_EQ(inputs_written, "101002");
  EXPECT_EQ(out.str(),
            "2024-03-10 13:00:00|DD||S3\n"
            "2024-03-10 12:00:05|AA|1|S1\n"
            "2024-03-10 12:00:05|AA||S2\n"
            "2024-03-10 12:00:00|BB|2|S1\n"
            "2024-03-10 11:00:00|CC|3|S2\n"
            "2024-03-09 10:00:00|EE|4|S1\n");
  EXPECT_EQ(counts.written, 6);
  EXPECT_EQ(counts.duplicates, 2);

  std::istringstream again(out.str());
  // The merged output is read back for its newest and oldest times.
  const std::optional<ExportSpan> span = ExportSpanRead(again);
  ASSERT_TRUE(span);
  EXPECT_EQ(span->newest, At("2024-03-10T13:00:00Z"));
  EXPECT_EQ(span->oldest, At("2024-03-09T10:00:00Z"));
}

}  // namespace
}  // namespace zavaz3
