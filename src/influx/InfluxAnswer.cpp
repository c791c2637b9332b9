// SPDX-License-Identifier: GPL-3.0-or-later
#include "influx/InfluxAnswer.h"

#include <array>
#include <nlohmann/json.hpp>

namespace zavaz3 {

namespace {

// What the servers that speak the write API say of points they refuse: InfluxDB 1.x ("partial
// write: field type conflict: ...", "unable to parse '...': ..."), InfluxDB 2 and 3 through
// their v1 endpoint ("partial write has occurred, errors encountered on line(s)"), and
// VictoriaMetrics ("cannot parse ...").
constexpr std::array<std::string_view, 4> kPointFaults{"partial write", "unable to parse",
                                                       "cannot parse", "field type conflict"};

// What a body says of the fault: the text of its "error" (InfluxDB 1.x) or "message" (InfluxDB 2
// and 3) when it is such a JSON object, else the body itself.
std::string FaultOf(std::string_view body) {
  const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_object()) {
    for (const char* key : {"error", "message"}) {
      const auto found = json.find(key);
      if (found != json.end() && found->is_string()) return found->get<std::string>();
    }
  }
  return std::string(body);
}

// The text on one line: each run of white space and control characters one space, none at the
// ends; cut at a character's end after `limit` bytes, with "…" for the rest.
std::string OneLine(std::string_view text, std::size_t limit) {
  std::string line;
  bool space = false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte == 0x7F) {
      space = !line.empty();
      continue;
    }
    if (space) line.push_back(' ');
    space = false;
    line.push_back(c);
  }
  if (line.size() <= limit) return line;
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  line.resize(cut);
  return line.append("\xE2\x80\xA6");  // …
}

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

std::string InfluxAnswerText(int status, std::string_view reason, std::string_view body,
                             std::string_view failure) {
  if (status == 0) return OneLine(failure.empty() ? "no answer" : failure, kInfluxAnswerShown);
  std::string text = std::to_string(status);
  if (!reason.empty()) text.append(" ").append(OneLine(reason, 80));
  const std::string fault = OneLine(FaultOf(body), kInfluxAnswerShown);
  if (!fault.empty()) text.append(": ").append(fault);
  return text;
}

}  // namespace zavaz3
