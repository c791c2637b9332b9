// SPDX-License-Identifier: GPL-3.0-or-later
#include "share/RetryRule.h"

#include <gtest/gtest.h>

namespace zavaz3 {
namespace {

using namespace std::chrono;

// Only what the server says is wrong with the frame rejects it for good: a wrong URL, a proxy
// or a login in the way must never move the backlog to the rejected-frames file.
TEST(RetryRule, Verdicts) {
  const std::pair<int, AnswerVerdict> cases[] = {
      {200, AnswerVerdict::Accepted},   {201, AnswerVerdict::Accepted},
      {204, AnswerVerdict::Accepted},   {299, AnswerVerdict::Accepted},
      {400, AnswerVerdict::Rejected},   {413, AnswerVerdict::Rejected},
      {422, AnswerVerdict::Rejected},   {0, AnswerVerdict::Retry},
      {408, AnswerVerdict::Retry},      {429, AnswerVerdict::Retry},
      {500, AnswerVerdict::Retry},      {503, AnswerVerdict::Retry},
      {599, AnswerVerdict::Retry},      {101, AnswerVerdict::Unexpected},
      {301, AnswerVerdict::Unexpected}, {307, AnswerVerdict::Unexpected},
      {401, AnswerVerdict::Unexpected}, {403, AnswerVerdict::Unexpected},
      {404, AnswerVerdict::Unexpected}, {405, AnswerVerdict::Unexpected},
      {410, AnswerVerdict::Unexpected}, {415, AnswerVerdict::Unexpected},
      {418, AnswerVerdict::Unexpected}, {600, AnswerVerdict::Unexpected},
  };
  for (const auto& [status, verdict] : cases) EXPECT_EQ(AnswerJudged(status), verdict) << status;
}

TEST(RetryRule, PausesDoubleFromFiveSecondsToTenMinutesWithJitter) {
  const std::pair<int, milliseconds> nominal[] = {{1, 5s},   {2, 10s},  {3, 20s},    {7, 320s},
                                                  {8, 600s}, {9, 600s}, {1000, 600s}};
  for (const auto& [failures, pause] : nominal) {
    EXPECT_EQ(RetryPause(failures, 0.0, std::nullopt), pause) << failures;
    // The jitter shortens by up to a fifth, never lengthens.
    EXPECT_EQ(RetryPause(failures, 0.5, std::nullopt), pause * 9 / 10) << failures;
    EXPECT_GT(RetryPause(failures, 0.9999, std::nullopt), pause * 8 / 10 - 1ms) << failures;
  }
}

TEST(RetryRule, RetryAfterIsKeptWithinLimits) {
  EXPECT_EQ(RetryPause(1, 0.7, seconds(30)), 30s);
  EXPECT_EQ(RetryPause(9, 0.7, seconds(2)), 2s);  // the server's word, not the back-off
  EXPECT_EQ(RetryPause(1, 0.7, seconds(0)), 1s);
  EXPECT_EQ(RetryPause(1, 0.7, seconds(86400)), 3600s);
}

TEST(RetryRule, RetryAfterHeader) {
  const auto now = sys_days(1994y / 11 / 6) + 8h + 49min + 7s;
  EXPECT_EQ(RetryAfterParsed("120", now), seconds(120));
  EXPECT_EQ(RetryAfterParsed(" 7 ", now), seconds(7));
  EXPECT_EQ(RetryAfterParsed("Sun, 06 Nov 1994 08:49:37 GMT", now), seconds(30));
  EXPECT_EQ(RetryAfterParsed("Sun, 06 Nov 1994 08:00:00 GMT", now), seconds(0));  // past
  EXPECT_EQ(RetryAfterParsed("-5", now), std::nullopt);
  EXPECT_EQ(RetryAfterParsed("soon", now), std::nullopt);
  EXPECT_EQ(RetryAfterParsed("Sun, 31 Feb 1994 08:49:37 GMT", now), std::nullopt);
}

}  // namespace
}  // namespace zavaz3
