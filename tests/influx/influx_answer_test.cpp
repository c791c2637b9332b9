// SPDX-License-Identifier: GPL-3.0-or-later
#include "influx/InfluxAnswer.h"

#include <gtest/gtest.h>

#include <string>

namespace zavaz3 {
namespace {

// One answer: the HTTP status (0 when none came), its body, and the verdict expected for the
// batch.
struct AnswerCase {
  int status;
  std::string body;
  InfluxVerdict verdict;
};

TEST(InfluxAnswerTest, TheAnswerDecidesWhatBecomesOfTheBatch) {
  // Status 2xx writes the batch, and 0, 408, 429 and 5xx ask for it later. A 400 is refused or a
  // setup fault according to its body: a missing database name faults the setup, while a parse or
  // partial write error refuses only the points.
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

// An answer is told on one line: the status, and what the server said of the fault rather than
// the JSON around it; a long answer is cut at a character's end.
TEST(InfluxAnswerTest, AnAnswerIsToldOnOneShortLine) {
  // The fault is one character short of the limit, followed by a two-byte UTF-8 character that
  // would cross it. The told text stops before that character and ends with a three-byte UTF-8
  // mark.
  const std::string long_fault = std::string(kInfluxAnswerShown - 1, 'x') + "\xC3\xA9tail";
  // reason is the status line's text; failure is the transport's message, as given with status 0.
  const struct {
    int status;
    const char* reason;
    std::string body;
    const char* failure;
    std::string told;
  } cases[] = {
      {404, "Not Found", "{\"error\":\"database not found: \\\"zavaz3\\\"\"}\n", "",
       "404 Not Found: database not found: \"zavaz3\""},
      {400, "Bad Request", "{\"code\":\"invalid\",\"message\":\"partial write\"}", "",
       "400 Bad Request: partial write"},
      {404, "Not Found", "404 page not found\n", "", "404 Not Found: 404 page not found"},
      {502, "Bad Gateway", "<html>\r\n  <body>bad\tgateway</body>\n</html>", "",
       "502 Bad Gateway: <html> <body>bad gateway</body> </html>"},
      {503, "", "", "", "503"},
      {0, "", "", "Connection refused", "Connection refused"},
      {0, "", "", "", "no answer"},
      {400, "Bad Request", long_fault, "",
       "400 Bad Request: " + std::string(kInfluxAnswerShown - 1, 'x') + "\xE2\x80\xA6"},
  };
  // JSON bodies give only their error or message text. Other bodies keep their text, with each run
  // of CR, LF, tab and spaces made one space and the trailing newline dropped. Status 0 shows the
  // failure, or no answer when there is none.
  for (const auto& c : cases) {
    EXPECT_EQ(InfluxAnswerText(c.status, c.reason, c.body, c.failure), c.told) << c.body;
  }
}

}  // namespace
}  // namespace zavaz3
