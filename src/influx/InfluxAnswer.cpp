// SPDX-License-Identifier: GPL-3.0-or-later
#include "influx/InfluxAnswer.h"

#include <array>

namespace zavaz3 {

namespace {

// What the servers that speak the write API say of points they refuse: InfluxDB 1.x ("partial
// write: field type conflict: ...", "unable to parse '...': ..."), InfluxDB 2 and 3 through
// their v1 endpoint ("partial write has occurred, errors encountered on line(s)"), and
// VictoriaMetrics ("cannot parse ...").
constexpr std::array<std::string_view, 4> kPointFaults{"partial write", "unable to parse",
                                                       "cannot parse", "field type conflict"};

}  // namespace

InfluxVerdict InfluxAnswerJudged(int status, std::string_view body) {
  if (status >= 200 && status <= 299) return InfluxVerdict::Written;
  if (status == 0 || status == 408 || status == 429 || (status >= 500 && status <= 599)) {
    return InfluxVerdict::Later;
  }
  if (status == 400 || status == 422) {
    for (const std::string_view fault : kPointFaults) {
      if (body.find(fault) != std::string_view::npos) return InfluxVerdict::Refused;
    }
  }
  return InfluxVerdict::SetupFault;
}

}  // namespace zavaz3
