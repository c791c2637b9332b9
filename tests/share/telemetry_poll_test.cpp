// SPDX-License-Identifier: GPL-3.0-or-later
#include "share/TelemetryPoll.h"

#include <gtest/gtest.h>

namespace zavaz3 {
namespace {

using namespace std::chrono;

TEST(PollIntervalParsed, Units) {
  const std::pair<std::string_view, std::optional<seconds>> rows[] = {
      {"90s", 90s}, {"10m", 10min}, {"1h", 1h},          {"120", 120s},  {"24h", 24h},
      {"0", 0s},    {"25h", {}},    {"86401", {}},       {"1440m", 24h}, {"1441m", {}},
      {"", {}},     {"m", {}},      {"10 m", {}},        {"-5m", {}},    {"1.5h", {}},
      {"10ms", {}}, {"1d", {}},     {"99999999999h", {}}};
  for (const auto& [text, interval] : rows) EXPECT_EQ(PollIntervalParsed(text), interval) << text;
}

const SysSeconds kNoon = sys_days(2024y / 3 / 10) + 12h;

PollEnd Complete(bool held = true) {
  return {true, held, "", "", 0s};
}

PollEnd Failure(const std::string& cause, seconds asked = 0s) {
  return {false, true, cause + "; gave up", cause, asked};
}

TEST(TelemetryPolls, WhereTheFirstPollStarts) {
  // Nothing held: the time given, else a day back; asked until a poll completes that leaves the
  // export holding a frame.
  TelemetryPolls given(10min, kNoon - 72h, kNoon + 5min + 300ms, false);
  EXPECT_EQ(given.Since(), kNoon - 72h);
  TelemetryPolls polls(10min, std::nullopt, kNoon + 300ms, false);
  EXPECT_EQ(polls.Since(), kNoon - 24h);
  polls.Ended(Failure("HTTP 500"));  // the frames that came may leave a gap back to the start
  EXPECT_EQ(polls.Since(), kNoon - 24h);
  polls.Ended(Complete(false));  // nothing in the DB for that day
  EXPECT_EQ(polls.Since(), kNoon - 24h);
  polls.Ended(Complete(true));
  EXPECT_EQ(polls.Since(), std::nullopt);
  polls.Ended(Failure("HTTP 500"));
  EXPECT_EQ(polls.Since(), std::nullopt);
  // An export that holds frames goes on from its newest, whatever the start.
  EXPECT_EQ(TelemetryPolls(10min, kNoon - 72h, kNoon, true).Since(), std::nullopt);
}

TEST(TelemetryPolls, EachCauseIsToldOnceUntilAPollCompletes) {
  struct Step {
    PollEnd end;
    milliseconds wait;
    std::string tell;
  };
  const Step steps[] = {
      {Complete(), 10min, ""},
      {Failure("HTTP 500"), 10min, "SatNOGS DB: HTTP 500; gave up; next poll in 600 s"},
      {Failure("HTTP 500"), 10min, ""},
      {Failure("Connection refused"), 10min,
       "SatNOGS DB: Connection refused; gave up; next poll in 600 s"},
      {Failure("HTTP 500"), 10min, ""},
      // A 429 that asked for longer than the interval is honoured; a shorter one is not.
      {Failure("HTTP 429", 3600s), 1h, "SatNOGS DB: HTTP 429; gave up; next poll in 3600 s"},
      {Failure("HTTP 429", 60s), 10min, ""},
      {Complete(), 10min, "SatNOGS DB answers again"},
      {Complete(), 10min, ""},
      {Failure("HTTP 500"), 10min, "SatNOGS DB: HTTP 500; gave up; next poll in 600 s"},
      // The export could not be written: the run tells that itself.
      {{false, true, "", "", 0s}, 10min, ""},
  };
  TelemetryPolls polls(10min, std::nullopt, kNoon, true);
  EXPECT_EQ(polls.LastComplete(), std::nullopt);
  int k = 0;
  for (const Step& step : steps) {
    const TelemetryPolls::Next next = polls.Ended(step.end);
    EXPECT_EQ(next.wait, step.wait) << k;
    EXPECT_EQ(next.tell, step.tell) << k;
    EXPECT_EQ(polls.LastComplete(), step.end.complete) << k;
    ++k;
  }
}

}  // namespace
}  // namespace zavaz3
