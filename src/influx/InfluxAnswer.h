// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zavaz3 {

// What an answer to a batch of lines posted to the write API means for that batch.
enum class InfluxVerdict : std::uint8_t {
  Written,    // 2xx: every point is kept
  Later,      // no answer (network error, timeout), 408, 429, 5xx: the same batch again later
  Refused,    // a 400 or 422 that names points the server will never take (a field of another
              // type, a line it cannot parse): final, the batch is put aside with the answer
  SetupFault  // any other answer (a missing database, a refused token, a wrong URL, a proxy):
              // says nothing of the points, so nothing is put aside; the setup wants mending
};

// status 0: no answer came. body: what the server said, as far as it was kept.
InfluxVerdict InfluxAnswerJudged(int status, std::string_view body);

// An answer as a message tells it: "404 Not Found: database not found: \"zavaz3\"", with what
// the server said of the fault (the "error" or "message" of a JSON body, else the body) on one
// line and cut after about kInfluxAnswerShown bytes. status 0: `failure`, why none came.
inline constexpr std::size_t kInfluxAnswerShown = 300;
std::string InfluxAnswerText(int status, std::string_view reason, std::string_view body,
                             std::string_view failure = {});

}  // namespace zavaz3
