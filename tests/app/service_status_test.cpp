// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command/ServiceStatus.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace zavaz3 {
namespace {

using namespace std::chrono_literals;
using std::chrono::sys_days;
using std::chrono::system_clock;

// Each case sets the link, connection, frame count, last frame time and sharing queue; the
// expected text joins its parts with "; ", says "frame" only for a count of 1, leaves out the last
// time or the queue when it is unset, and gives the time in UTC as hours, minutes and seconds.
TEST(ServiceStatusText, OneLineFromTheFields) {
  // 12:03:04.999 on the day; the text shows 12:03:04, so the milliseconds are dropped and not
  // rounded up.
  const system_clock::time_point noon =
      sys_days(std::chrono::year_month_day(std::chrono::year(2024), std::chrono::March,
                                           std::chrono::day(10))) +
      12h + 3min + 4s + 999ms;
  struct Case {
    std::string link;
    bool connected;
    std::int64_t frames;
    std::optional<system_clock::time_point> last;
    std::optional<std::size_t> queue;
    std::string text;
  };
  // The fourth case goes back to 00:00:00.999 of the same day and shows 00:00:00; a queue of 0 is
  // still shown because only an unset queue is left out.
  const Case cases[] = {
      {"localhost:8001", false, 0, {}, {}, "not connected to localhost:8001; 0 frames"},
      {"localhost:8001",
       true,
       1,
       noon,
       {},
       "connected to localhost:8001; 1 frame; last 12:03:04 UTC"},
      {"localhost:8001", true, 1234, noon, 0,
       "connected to localhost:8001; 1234 frames; last 12:03:04 UTC; sharing queue 0"},
      {"/dev/ttyUSB0", false, 7, noon - 12h - 3min - 4s, 15,
       "not connected to /dev/ttyUSB0; 7 frames; last 00:00:00 UTC; sharing queue 15"},
      // A line break in a device's name would start another assignment of the message.
      {"/dev/x\nREADY=1", false, 0, {}, {}, "not connected to /dev/x READY=1; 0 frames"},
  };
  for (const Case& c : cases) {
    ServiceStatus status;
    status.link = c.link;
    status.connected = c.connected;
    status.frames = c.frames;
    status.last_frame = c.last;
    status.sharing_queue = c.queue;
    EXPECT_EQ(ServiceStatusText(status), c.text);
  }
  // Left at their defaults the other fields give "not connected" and 0 frames; with both queues
  // set, the sharing queue comes before the InfluxDB queue.
  ServiceStatus both;
  both.link = "localhost:8001";
  both.sharing_queue = 3;
  both.influx_queue = 12;
  EXPECT_EQ(ServiceStatusText(both),
            "not connected to localhost:8001; 0 frames; sharing queue 3; InfluxDB queue 12");
}

// A polled source tells when its last complete poll ended instead of a connection.
TEST(ServiceStatusText, APolledSource) {
  // Exactly 12:00:00, so every poll and frame time below reads as a whole second.
  const system_clock::time_point noon =
      sys_days(std::chrono::year_month_day(std::chrono::year(2024), std::chrono::March,
                                           std::chrono::day(10))) +
      12h;
  struct Case {
    bool complete;
    std::optional<system_clock::time_point> last_poll;
    std::int64_t frames;
    std::string text;
  };
  // For a polled source `connected` stands for a complete last poll: no poll time gives "no
  // complete poll yet", and a poll time with `connected` false adds "later ones failed".
  const Case cases[] = {
      {false, {}, 0, "polling SatNOGS DB, NORAD 99999; no complete poll yet; 0 frames"},
      {true, noon, 5,
       "polling SatNOGS DB, NORAD 99999; last complete poll 12:00:00 UTC; 5 frames; last "
       "12:00:01 UTC"},
      {false, noon, 5,
       "polling SatNOGS DB, NORAD 99999; last complete poll 12:00:00 UTC, later ones failed; 5 "
       "frames; last 12:00:01 UTC"},
  };
  for (const Case& c : cases) {
    ServiceStatus status;
    status.link = "SatNOGS DB, NORAD 99999";
    status.polled = true;
    status.connected = c.complete;
    status.last_poll = c.last_poll;
    status.frames = c.frames;
    // The last frame is set one second after the poll only when there are frames, so 5 frames read
    // "last 12:00:01 UTC" and 0 frames have no last time.
    if (c.frames > 0) status.last_frame = noon + 1s;
    EXPECT_EQ(ServiceStatusText(status), c.text);
  }
}

// A notifier whose messages land in a list; `failure` makes every send fail.
struct Recorded {
  std::vector<std::string> messages;
  std::optional<std::string> failure;
  std::ostringstream err;
  // Each send is recorded first and then answered with `failure`, so a message counts as sent even
  // when the send reports an error; nullopt means the send worked.
  ServiceNotifier notifier{[this](std::string_view m) {
                             messages.emplace_back(m);
                             return failure;
                           },
                           err};
};

// READY=1 goes out once however often Ready is called; Status sends nothing before Ready or when
// the text equals the last one sent, and a new text within a second of the last send is held back,
// with the wait still left returned.
TEST(ServiceNotifier, ReadyOnceStatusOnChangeAtMostOnceASecondAndStopping) {
  Recorded r;
  const ServiceNotifier::Clock::time_point t0{};
  // Before Ready nothing is sent and nothing is held: "before ready" never appears among the
  // messages.
  EXPECT_EQ(r.notifier.Status("before ready", t0), std::nullopt);
  r.notifier.Ready();
  r.notifier.Ready();
  EXPECT_EQ(r.notifier.Status("a", t0), std::nullopt);
  EXPECT_EQ(r.notifier.Status("a", t0 + 5s), std::nullopt);  // no change: nothing sent
  EXPECT_EQ(r.notifier.Status("b", t0 + 5s), std::nullopt);
  // "b" was sent at 5 s, so at 5.3 s "c" must wait 700 ms.
  EXPECT_EQ(r.notifier.Status("c", t0 + 5s + 300ms), 700ms);  // held back: ask again then
  // "d" replaces the held "c", which is never sent; 1 ms remains until 6 s.
  EXPECT_EQ(r.notifier.Status("d", t0 + 5s + 999ms), 1ms);
  // At 6 s, one second after "b", the held "d" is sent and nothing is left waiting.
  EXPECT_EQ(r.notifier.Status("d", t0 + 6s), std::nullopt);
  // "b" differs from the last text sent, "d", which went out at this same instant, so the whole
  // second must pass; it is never sent, and Watchdog and Stopping go out at once.
  EXPECT_EQ(r.notifier.Status("b", t0 + 6s), 1000ms);  // the last one sent was "d"
  r.notifier.Watchdog();
  r.notifier.Stopping();
  const std::vector<std::string> expected = {"READY=1",  "STATUS=a",   "STATUS=b",
                                             "STATUS=d", "WATCHDOG=1", "STOPPING=1"};
  EXPECT_EQ(r.messages, expected);
  EXPECT_EQ(r.err.str(), "");
}

// Every send fails, yet each of the three messages is still attempted; the error goes to the error
// stream only once, not once per failed send.
TEST(ServiceNotifier, AFailureToSendIsToldOnce) {
  Recorded r;
  r.failure = "Connection refused";
  r.notifier.Ready();
  r.notifier.Watchdog();
  r.notifier.Watchdog();
  EXPECT_EQ(r.messages.size(), 3u);
  EXPECT_EQ(r.err.str(),
            "zavaz3: cannot tell the service manager how the receiver is: Connection refused\n");
}

}  // namespace
}  // namespace zavaz3
