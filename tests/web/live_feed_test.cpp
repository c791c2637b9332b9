// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/LiveFeed.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "core/TelemetryDecoder.h"

namespace zavaz3 {
namespace {

// Parameter indices are looked up by display name at compile time, so a renamed parameter breaks
// the build.
constexpr int kBattery = ParameterIndex("Battery Volt");
constexpr int kObc = ParameterIndex("OBC ID");
constexpr int kRateX = ParameterIndex("Angular Rate X");

LimitsTable Table(std::string_view text) {
  // Any parse error fails the calling test.
  const LimitsParse parse = LimitsParseText(text, "limits.ini");
  EXPECT_TRUE(parse.errors.empty());
  return parse.table;
}

RecordView Record(std::int64_t number, double battery = 3.9) {
  RecordView record;
  record.number = number;
  // Each record's time is the base plus its number in milliseconds. For example, record 17 shows
  // ".017Z" in its time.
  record.ms = 1765662601000 + number;
  record.source = "ZAVAZ3 (ZAVAZ3)";
  record.values[kBattery] = battery;
  return record;
}

// The JSON of an event's text ("id: …\nevent: …\ndata: {…}\n\n") and its name.
std::pair<std::string, nlohmann::json> EventRead(const std::string& text) {
  // Seven and six skip the "event: " and "data: " labels. The data runs to the end, less the two
  // closing newlines.
  const std::size_t name_at = text.find("event: ") + 7;
  const std::size_t data_at = text.find("data: ") + 6;
  EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
  return {text.substr(name_at, text.find('\n', name_at) - name_at),
          nlohmann::json::parse(text.substr(data_at, text.size() - 2 - data_at))};
}

TEST(LiveFeed, LatestShowsEachValueAsItsCsvColumn) {
  // The ',' separator shapes every CSV and limit text below. The third argument fixes the run part
  // of the event ids.
  LiveFeed feed(Table("[Battery Volt]\nwarning = 3.5..4.25\n"), ',', 7);
  RecordView record = Record(17, 165 * 0.02);  // 3.3000000000000003, "3,3" in the CSV
  record.values[kObc] = 128;
  record.values[kRateX] = -32768;
  // The warning level is set on the record itself. The limit and the reason come from the table
  // and use the ',' separator: "3,5..4,25" and "below 3,5 V".
  record.levels.Set(kBattery, AlarmLevel::Warning);
  feed.RecordAdd(record);
  feed.FramesSet(20, 1765662601500);
  feed.LinkSet({"localhost:8001", true, "Connected", ""});
  // LatestJson formats the time passed in as server_time. The frame count and time come from
  // FramesSet.
  const auto latest = nlohmann::json::parse(feed.LatestJson(1765662602000));
  EXPECT_EQ(latest["server_time"], "2025-12-13T21:50:02.000Z");
  EXPECT_EQ(latest["records"], 17);
  EXPECT_EQ(latest["frames"], 20);
  EXPECT_EQ(latest["last_frame"], "2025-12-13T21:50:01.500Z");
  EXPECT_EQ(latest["link"]["state"], "Connected");
  // Sharing and influx were never set, so both are null.
  EXPECT_EQ(latest["sharing"], nullptr);
  EXPECT_EQ(latest["influx"], nullptr);
  const auto& shown = latest["record"];
  EXPECT_EQ(shown["number"], 17);
  EXPECT_EQ(shown["time"], "2025-12-13T21:50:01.017Z");
  ASSERT_EQ(shown["parameters"].size(), static_cast<std::size_t>(kParameterCount));
  for (int k = 0; k < kParameterCount; ++k) {
    const auto& p = shown["parameters"][k];
    EXPECT_EQ(p["key"], ParameterKey(k));
    EXPECT_EQ(p["csv"], ValueText(record.values[k], ','));
    EXPECT_EQ(p["value"], record.values[k]);
  }
  EXPECT_EQ(shown["parameters"][kBattery]["key"], "battery_volt");
  EXPECT_EQ(shown["parameters"][kBattery]["level"], "warning");
  EXPECT_EQ(shown["parameters"][kBattery]["limit"], "3,5..4,25");
  EXPECT_EQ(shown["parameters"][kBattery]["reason"], "below 3,5 V");
  // OBC ID's value yields a word while Angular Rate X's does not. Only Battery Volt appears in the
  // table, so OBC ID has no limit.
  EXPECT_EQ(shown["parameters"][kObc]["word"], "REDUNDANT");
  EXPECT_FALSE(shown["parameters"][kRateX].contains("word"));
  EXPECT_FALSE(shown["parameters"][kObc].contains("limit"));
}

// The JSON is written as text: whatever the radio, the link or the sharing put in its strings
// and whatever the values, it reads back as what was put in.
TEST(LiveFeed, LatestReadsBackWhateverItCarries) {
  struct Case {
    std::string latin1;  // a source label, as decoded
    std::string utf8;    // as the JSON reads back
    double value;
    nlohmann::json json;  // the value as the JSON reads back
  };
  // The cases cover quotes and backslashes, control bytes including NUL (the explicit length of 7
  // keeps it), and Latin-1 bytes that come back as UTF-8. NaN and infinity become null because
  // JSON has no such numbers.
  const Case cases[] = {
      {"ZAVAZ3 (ZAVAZ3)", "ZAVAZ3 (ZAVAZ3)", 3.3000000000000003, 3.3000000000000003},
      {"say \"hi\" \\ o", "say \"hi\" \\ o", -32768, -32768},
      {std::string("a\0b\x01\n\t\x7f", 7), std::string("a\0b\x01\n\t\x7f", 7), 1e300, 1e300},
      {"caf\xe9 \xff", "caf\u00e9 \u00ff", 5e-324, 5e-324},
      {"", "", std::numeric_limits<double>::quiet_NaN(), nullptr},
      {"</script>", "</script>", std::numeric_limits<double>::infinity(), nullptr},
  };
  for (const Case& c : cases) {
    // Each case uses a fresh feed with an empty table, so no limit or level interferes.
    LiveFeed feed({}, '.', 1);
    RecordView record = Record(1, c.value);
    record.source = c.latin1;
    feed.RecordAdd(record);
    feed.LinkSet({c.latin1, false, "Error", c.utf8});
    feed.SharingSet({3, c.utf8, std::nullopt});
    feed.InfluxSet({4, c.utf8, 1765662601500});
    const std::string text = feed.LatestJson(0);
    // Parsing without exceptions lets a bad text be reported together with the text itself.
    const auto latest = nlohmann::json::parse(text, nullptr, false);
    ASSERT_FALSE(latest.is_discarded()) << text;
    EXPECT_EQ(latest["record"]["source"], c.utf8);
    EXPECT_EQ(latest["record"]["parameters"][kBattery]["value"], c.json);
    EXPECT_EQ(latest["link"]["reason"], c.utf8);
    EXPECT_EQ(latest["sharing"]["last_answer"], c.utf8);
    // An empty optional time becomes null. A time that is set becomes an ISO string with
    // milliseconds.
    EXPECT_EQ(latest["sharing"]["last_shared"], nullptr);
    EXPECT_EQ(latest["influx"]["depth"], 4);
    EXPECT_EQ(latest["influx"]["last_answer"], c.utf8);
    EXPECT_EQ(latest["influx"]["last_written"], "2025-12-13T21:50:01.500Z");
    // An event is one line of data.
    const auto [number, event] = feed.LatestEvent(0);
    // Exactly four newlines are allowed: after the id, the event and the data, plus the blank line
    // that ends the event. Newlines inside the strings must therefore be escaped.
    EXPECT_EQ(std::count(event.begin(), event.end(), '\n'), 4) << event;
  }
}

TEST(LiveFeed, EventsComeInOrderOnceEach) {
  LiveFeed feed({}, '.', 1);
  feed.LinkSet({"localhost:8001", false, "Connecting", ""});
  // Setting the same link state again adds no event.
  feed.LinkSet({"localhost:8001", false, "Connecting", ""});  // no change: no event
  feed.RecordAdd(Record(1));
  AlarmEvent alarm;
  alarm.record = 1;
  alarm.parameter = kBattery;
  alarm.value = 3.9;
  alarm.level = AlarmLevel::Critical;
  // The alarm takes the next number, between the two records, in the order the calls were made.
  feed.AlarmAdd(alarm, 1765662601000);
  feed.RecordAdd(Record(2));

  const auto events = feed.EventsAfter(0, 0);
  ASSERT_EQ(events.size(), 4u);
  const char* names[] = {"link", "record", "alarm", "record"};
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].number, i + 1);
    // Each id is the run, a dash and the event's number, so "1-3" names the third event of run 1.
    EXPECT_EQ(events[i].text->rfind("id: 1-" + std::to_string(i + 1) + "\n", 0), 0u);
    EXPECT_EQ(EventRead(*events[i].text).first, names[i]);
  }
  EXPECT_EQ(EventRead(*events[2].text).second["level"], "critical");
  EXPECT_EQ(EventRead(*events[3].text).second["record"]["number"], 2);
  // A second reader gets the same texts, made once.
  EXPECT_EQ(feed.EventsAfter(2, 0)[0].text, events[2].text);
  // Asking after the last number returns nothing.
  EXPECT_TRUE(feed.EventsAfter(4, 0).empty());
}

// A queue's change that no record event carries (an answer of its server) is an event of its own.
TEST(LiveFeed, QueuesAreToldWhenNoEventCarriedThem) {
  LiveFeed feed({}, '.', 1);
  const auto names = [&feed](std::uint64_t after) {
    std::vector<std::string> got;
    for (const auto& event : feed.EventsAfter(after, 0))
      got.push_back(EventRead(*event.text).first);
    return got;
  };
  feed.SharingSet({3, "", std::nullopt});
  // Telling the queues makes an event only when their state changed since the last event that
  // carried them. The second tell therefore adds none.
  feed.QueuesTell();
  feed.QueuesTell();  // nothing new
  EXPECT_EQ(names(0), std::vector<std::string>{"queues"});
  feed.InfluxSet({5, "", std::nullopt});
  // A record event carries both queues, so the tell right after it has nothing new to report.
  feed.RecordAdd(Record(1));  // carries both
  feed.QueuesTell();
  EXPECT_EQ(names(1), std::vector<std::string>{"record"});
  // A server's answer changes the influx queue with no record event to carry it. The tell then
  // makes a "queues" event, which also names the last record.
  feed.InfluxSet({0, "204 No Content", 1765662601000});
  feed.QueuesTell();
  const auto events = feed.EventsAfter(2, 0);
  ASSERT_EQ(events.size(), 1u);
  const auto [name, json] = EventRead(*events[0].text);
  EXPECT_EQ(name, "queues");
  EXPECT_EQ(json["influx"]["depth"], 0);
  EXPECT_EQ(json["sharing"]["depth"], 3);
  EXPECT_EQ(json["record"]["number"], 1);
}

TEST(LiveFeed, KeepsTheLastEventsAndSaysWhenSomeAreGone) {
  LiveFeed feed({}, '.', 36);
  // Ten more events than are kept are pushed, so events 1 to 10 are gone.
  const std::size_t pushed = LiveFeed::kKept + 10;
  for (std::size_t n = 1; n <= pushed; ++n) feed.RecordAdd(Record(static_cast<std::int64_t>(n)));
  bool complete = true;
  auto events = feed.EventsAfter(0, 0, &complete);
  // A reader that starts at 0 missed events 1 to 10, so the result is not complete and begins at
  // 11.
  EXPECT_FALSE(complete);
  ASSERT_EQ(events.size(), LiveFeed::kKept);
  EXPECT_EQ(events.front().number, 11u);
  // A reader that already has 10 misses nothing that is still kept, so its result is complete.
  events = feed.EventsAfter(10, 0, &complete);
  EXPECT_TRUE(complete);
  EXPECT_EQ(events.size(), LiveFeed::kKept);
  events = feed.EventsAfter(pushed, 0, &complete);
  EXPECT_TRUE(complete);
  EXPECT_TRUE(events.empty());
}

TEST(LiveFeed, AnIdOfAnotherRunNamesNoEvent) {
  LiveFeed feed({}, '.', 36);  // run "10"
  feed.RecordAdd(Record(1));
  feed.RecordAdd(Record(2));
  EXPECT_EQ(feed.NumberOfId("10-1"), 1u);
  EXPECT_EQ(feed.NumberOfId("10-2"), 2u);
  // Event 3 has not been made yet. The id is taken as one from another run, not as a future event.
  EXPECT_EQ(feed.NumberOfId("10-3"), std::nullopt);  // not yet: from another run
  EXPECT_EQ(feed.NumberOfId("11-1"), std::nullopt);
  EXPECT_EQ(feed.NumberOfId(""), std::nullopt);
  EXPECT_EQ(feed.NumberOfId("10-x"), std::nullopt);
  // LatestEvent returns the number of the last event together with a "latest" event built for the
  // last record.
  const auto [number, text] = feed.LatestEvent(0);
  EXPECT_EQ(number, 2u);
  EXPECT_EQ(EventRead(text).first, "latest");
  EXPECT_EQ(EventRead(text).second["record"]["number"], 2);
}

TEST(LiveFeed, WakesTheServerOnceUntilItFindsNothingNew) {
  LiveFeed feed({}, '.', 1);
  int wakes = 0;
  feed.WakeUse([&wakes] { ++wakes; });
  // The first record wakes the server. Further records don't wake it again until WakeDone reports
  // that the server caught up.
  feed.RecordAdd(Record(1));
  feed.RecordAdd(Record(2));
  EXPECT_EQ(wakes, 1);
  feed.EventsAfter(0, 0);  // a client reads: the server is still woken
  feed.RecordAdd(Record(3));
  EXPECT_EQ(wakes, 1);
  // WakeDone(2) is false because event 3 is newer than what the server read. The server stays
  // awake and reads again.
  EXPECT_FALSE(feed.WakeDone(2));  // the third came after the server looked: it reads again
  feed.RecordAdd(Record(4));
  EXPECT_EQ(wakes, 1);
  // Once WakeDone sees nothing newer, the wake is re-armed, so record 5 wakes the server a second
  // time.
  EXPECT_TRUE(feed.WakeDone(4));
  feed.RecordAdd(Record(5));
  EXPECT_EQ(wakes, 2);
  // Without a callback, no wake is counted, even after WakeDone re-arms.
  feed.WakeUse(nullptr);
  EXPECT_TRUE(feed.WakeDone(5));
  feed.RecordAdd(Record(6));
  EXPECT_EQ(wakes, 2);
}

}  // namespace
}  // namespace zavaz3
