// SPDX-License-Identifier: GPL-3.0-or-later
#include "influx/InfluxAnswer.h"

#include <gtest/gtest.h>

#include <string>

namespace zavaz3 {
namespace {

struct AnswerCase {
  int status;
  std::string body;
  InfluxVerdict verdict;
};

TEST(InfluxAnswerTest, TheAnswerDecidesWhatBecomesOfTheBatch) {
  const AnswerCase cases[] = {
      {204, "", InfluxVerdict::Written},
      {200, "", InfluxVerdict::Written},
      {0, "", InfluxVerdict::Later},  // no answer came
      {408, "", InfluxVerdict::Later},
      {429, "", InfluxVerdict::Later},
      {500, "{\"error\":\"timeout\"}", InfluxVerdict::Later},
      {503, "", InfluxVerdict::Later},
      // Points the server will never take: the batch is put aside.
      {400,
       "{\"error\":\"partial write: field type conflict: input field \\\"obc_id\\\" on "
       "measurement \\\"zavaz3\\\" is type string, already exists as type float dropped=1\"}",
       InfluxVerdict::Refused},
      {400, "{\"error\":\"unable to parse 'zavaz3 x=': missing field value\"}",
       InfluxVerdict::Refused},
      {400,
       "{\"code\":\"invalid\",\"message\":\"partial write has occurred, errors encountered on "
       "line(s): ...\"}",
       InfluxVerdict::Refused},
      {422, "cannot parse field value", InfluxVerdict::Refused},
      // The setup's faults: nothing is put aside.
      {400, "{\"error\":\"database name required\"}", InfluxVerdict::SetupFault},
      {401, "{\"error\":\"authorization failed\"}", InfluxVerdict::SetupFault},
      {403, "", InfluxVerdict::SetupFault},
      {404, "{\"error\":\"database not found: \\\"zavaz3\\\"\"}", InfluxVerdict::SetupFault},
      {404, "404 page not found", InfluxVerdict::SetupFault},
      {413, "", InfluxVerdict::SetupFault},
      {301, "", InfluxVerdict::SetupFault},
  };
  for (const AnswerCase& c : cases) {
    EXPECT_EQ(InfluxAnswerJudged(c.status, c.body), c.verdict) << c.status << " " << c.body;
  }
}

}  // namespace
}  // namespace zavaz3
