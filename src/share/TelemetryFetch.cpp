// SPDX-License-Identifier: GPL-3.0-or-later
#include "share/TelemetryFetch.h"

#include <cctype>
#include <charconv>
#include <nlohmann/json.hpp>

#include "share/SidsForm.h"

namespace zavaz3 {

namespace {

using namespace std::chrono;

// Succeeds only when from_chars consumes every character, so "12a" and an empty text both fail; a
// leading minus is accepted, which leaves range checks to the callers.
bool Digits(std::string_view text, int& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc{} && end == text.data() + text.size();
}

// "YYYY-MM-DD" followed by sep and "HH:MM:SS" when with_time.
std::optional<SysSeconds> DateTimeParsed(std::string_view text, bool with_time, char sep) {
  // Fields sit at fixed offsets, and the time fields stay 0 without with_time, so a date alone
  // gives midnight; characters past offset 10 or 19 are never checked, which lets callers accept a
  // trailing fraction or zone, or reject it by length.
  int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
  if (text.size() < 10 || text[4] != '-' || text[7] != '-' || !Digits(text.substr(0, 4), y) ||
      !Digits(text.substr(5, 2), m) || !Digits(text.substr(8, 2), d)) {
    return std::nullopt;
  }
  // The limits reject a leap second (ss 60) and hour 24.
  if (with_time && (text.size() < 19 || text[10] != sep || text[13] != ':' || text[16] != ':' ||
                    !Digits(text.substr(11, 2), hh) || !Digits(text.substr(14, 2), mm) ||
                    !Digits(text.substr(17, 2), ss) || hh > 23 || mm > 59 || ss > 59)) {
    return std::nullopt;
  }
  const year_month_day date{year(y), month(static_cast<unsigned>(m)),
                            day(static_cast<unsigned>(d))};
  // Catches a day past the month's end, such as day 30 of month 2, which the digit checks let
  // through.
  if (!date.ok()) return std::nullopt;
  return sys_days(date) + hours(hh) + minutes(mm) + seconds(ss);
}

// Frames are stored in upper case so that the same frame sent in lower case gives the same line
// and the same Key.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A field of a line: what would end the line or the field becomes a space.
std::string Text(const nlohmann::json& value) {
  // Only strings and integers give text; null, floats, booleans and objects give an empty field.
  // '|' would split the field and a line end would split the export line.
  std::string text;
  if (value.is_string()) text = value.get<std::string>();
  if (value.is_number_integer()) text = std::to_string(value.get<std::int64_t>());
  for (char& c : text) {
    if (c == '|' || c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

// True for an empty text, so the caller tests emptiness on its own.
bool IsHex(std::string_view text) {
  for (const char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// <url>; rel="next" among the links of the header.
std::string NextLink(std::string_view header) {
  // Walks the comma-separated entries: for `<a>; rel="prev", <b>; rel="next"` the first parameters
  // hold no next, `at` moves past the comma, and "b" is returned.
  for (std::size_t at = 0; at < header.size();) {
    const std::size_t open = header.find('<', at);
    const std::size_t close = header.find('>', open);
    // When no '<' is left, find('>', npos) also gives npos, so this one test ends the walk.
    if (open == std::string_view::npos || close == std::string_view::npos) break;
    const std::size_t comma = header.find(',', close);
    // For the last entry comma is npos and the length wraps to a huge value, which substr clamps
    // to the header's end.
    const std::string_view params = header.substr(close + 1, comma - close - 1);
    if (params.find("rel=\"next\"") != std::string_view::npos ||
        params.find("rel=next") != std::string_view::npos) {
      return std::string(header.substr(open + 1, close - open - 1));
    }
    at = comma == std::string_view::npos ? header.size() : comma + 1;
  }
  return {};
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Any other scheme has no port, so two such URLs that name no port match on scheme and host alone.
std::optional<int> DefaultPort(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return std::nullopt;
}

}  // namespace

std::string UrlOrigin::Text() const {
  // A host holding ':' can only be an IPv6 literal, which the parser stores without its brackets;
  // they are put back here.
  const bool ipv6 = host.find(':') != std::string::npos;
  std::string text = scheme + "://" + (ipv6 ? "[" + host + "]" : host);
  if (port) text += ":" + std::to_string(*port);
  return text;
}

std::optional<UrlOrigin> UrlOriginParsed(std::string_view url) {
  const std::size_t colon = url.find("://");
  // colon == 0 rejects "://host", a URL with no scheme.
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  for (const char c : url.substr(0, colon)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
      return std::nullopt;
    }
  }
  UrlOrigin origin{Lower(url.substr(0, colon)), {}, std::nullopt};
  std::string_view authority = url.substr(colon + 3);
  // The authority ends at the first '/', '?' or '#', so a path can never be taken for a host or
  // port.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // The user name and password end at the last '@': "https://db@evil/" goes to evil.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view port;
  // For "[::1]:8080" the host is "::1" and the port "8080"; anything after ']' other than ':'
  // fails.
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    origin.host = Lower(authority.substr(1, close - 1));
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return std::nullopt;
    if (!rest.empty()) port = rest.substr(1);
  } else {
    const std::size_t port_colon = authority.find(':');
    origin.host = Lower(authority.substr(0, port_colon));
    if (port_colon != std::string_view::npos) port = authority.substr(port_colon + 1);
  }
  if (origin.host.empty()) return std::nullopt;
  if (port.empty()) {
    origin.port = DefaultPort(origin.scheme);
  } else {
    int number = 0;
    if (!Digits(port, number) || number < 0 || number > 65535) return std::nullopt;
    origin.port = number;
  }
  return origin;
}

std::optional<SysSeconds> FetchTimeParsed(std::string_view text) {
  // The exact lengths stand in for the end checks DateTimeParsed skips: a fraction, a zone offset
  // or trailing text gives neither 10 nor 20 characters.
  if (text.size() == 10) return DateTimeParsed(text, false, 'T');
  if (text.size() == 20 && text.back() == 'Z') return DateTimeParsed(text, true, 'T');
  return std::nullopt;
}

std::string FetchTimeText(SysSeconds time) {
  const std::string text = SidsTimestampText(time);  // "YYYY-MM-DDTHH:MM:SS.mmmZ"
  // Keeps the first 19 characters, dropping the milliseconds, and puts the 'Z' back.
  return text.substr(0, 19) + "Z";
}

// For "T|F|O|U" the key is "T|F|U".
std::string ExportLine::Key() const {
  // time|frame|observation|observer: the observation id does not count.
  const std::size_t first = text.find('|');
  const std::size_t second = text.find('|', first + 1);
  const std::size_t third = text.find('|', second + 1);
  // A line with fewer than three separators is its own key.
  if (third == std::string::npos) return text;
  return text.substr(0, second) + "|" + text.substr(third + 1);
}

std::optional<SysSeconds> ExportLineTime(std::string_view line) {
  // Only the first 19 characters are checked, so the rest of the line does not matter.
  return DateTimeParsed(line, true, ' ');
}

std::vector<FetchRange> FetchRanges(const std::optional<ExportSpan>& held,
                                    std::optional<SysSeconds> since,
                                    std::optional<SysSeconds> until) {
  // With nothing held, one range covers all of since..until and is not marked newer.
  if (!held) return {{since, until, false}};
  std::vector<FetchRange> ranges;
  // The newer range comes first, then the older one. Both are left out when until lies before the
  // newest frame held and since is absent or not before the oldest, giving an empty list.
  if (!until || *until >= held->newest) ranges.push_back({held->newest, until, true});
  if (since && *since < held->oldest) ranges.push_back({since, held->oldest, false});
  return ranges;
}

std::string TelemetryUrl(std::string_view db_url, std::int64_t norad, const FetchRange& range) {
  std::string url(db_url);
  url.append("telemetry/?satellite=").append(std::to_string(norad));
  // Both ends go through FormEncoded, since the time text holds ':' characters.
  if (range.start) url.append("&start=").append(FormEncoded(FetchTimeText(*range.start)));
  if (range.end) url.append("&end=").append(FormEncoded(FetchTimeText(*range.end)));
  return url;
}

TelemetryPage TelemetryPageParsed(std::string_view body, std::string_view link_header) {
  TelemetryPage page;
  // With exceptions off, malformed JSON gives a discarded value instead of throwing, which the
  // error branch below tells apart.
  const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
  const nlohmann::json* results = nullptr;
  if (json.is_array()) {
    results = &json;
    page.next = NextLink(link_header);
  } else if (json.is_object() && json.contains("results") && json["results"].is_array()) {
    results = &json["results"];
    // A "next" that is null or missing leaves next empty, which marks the last page.
    if (json.contains("next") && json["next"].is_string()) page.next = json["next"];
  } else {
    page.error = json.is_discarded() ? "the answer is no JSON" : "the answer holds no frames";
    return page;
  }
  for (const nlohmann::json& item : *results) {
    if (!item.is_object()) continue;
    const std::string stamp = item.contains("timestamp") ? Text(item["timestamp"]) : "";
    const std::string frame = item.contains("frame") ? Text(item["frame"]) : "";
    // The 'T' form is required, and any fraction and 'Z' after the seconds are ignored.
    const std::optional<SysSeconds> time = DateTimeParsed(stamp, true, 'T');
    if (!time || frame.empty() || !IsHex(frame)) continue;
    // The line's time is rebuilt from the parsed value, so every line has the same "YYYY-MM-DD
    // HH:MM:SS" form whatever the server sent; index 10 is the 'T' that becomes a space.
    std::string line = SidsTimestampText(*time).substr(0, 19);
    line[10] = ' ';
    line.append("|").append(Upper(frame)).append("|");
    if (item.contains("observation_id")) line.append(Text(item["observation_id"]));
    // The separators are written even when a field is missing, so every line has exactly three and
    // Key always finds them.
    line.append("|");
    if (item.contains("observer")) line.append(Text(item["observer"]));
    page.lines.push_back({line});
  }
  return page;
}

}  // namespace zavaz3
