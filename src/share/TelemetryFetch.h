// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/StationSettings.h"

namespace zavaz3 {

using SysSeconds = std::chrono::sys_seconds;

// "YYYY-MM-DD" (midnight UTC) or "YYYY-MM-DDTHH:MM:SSZ"; nothing when it is neither.
std::optional<SysSeconds> FetchTimeParsed(std::string_view text);
// "YYYY-MM-DDTHH:MM:SSZ", as the query takes it.
std::string FetchTimeText(SysSeconds time);

// One line of a SatNOGS export: "YYYY-MM-DD HH:MM:SS|HEX|observation id|observer".
struct ExportLine {
  std::string text;  // without its line end

  std::string_view Time() const { return std::string_view(text).substr(0, 19); }
  // Time, frame and observer: two lines with the same key are the same frame heard once.
  std::string Key() const;
};

// A time of an export line ("YYYY-MM-DD HH:MM:SS"), or nothing when the line has none.
std::optional<SysSeconds> ExportLineTime(std::string_view line);

// The times of the newest and oldest line of an export (newest first, as the DB writes them).
struct ExportSpan {
  SysSeconds newest;
  SysSeconds oldest;
};

// A stretch of time to ask the DB for; an open end asks for everything on that side.
struct FetchRange {
  std::optional<SysSeconds> start;
  std::optional<SysSeconds> end;
  bool newer = false;  // beyond the newest frame held: a partial fetch would leave a gap
  friend bool operator==(const FetchRange&, const FetchRange&) = default;
};

// What to ask for: everything between since and until when nothing is held; otherwise what is
// newer than the newest frame held (from that second on: its neighbours of the same second
// come again and are dropped as duplicates), and what is older than the oldest when since
// reaches further back.
std::vector<FetchRange> FetchRanges(const std::optional<ExportSpan>& held,
                                    std::optional<SysSeconds> since,
                                    std::optional<SysSeconds> until);

// "<db_url>telemetry/?satellite=N&start=..&end=.." (db_url ends with "/").
std::string TelemetryUrl(std::string_view db_url, std::int64_t norad, const FetchRange& range);

// Where a URL's requests go: its scheme and host in lower case and its port, the scheme's default
// (80 for http, 443 for https) when the URL names none, so that "https://h/" and "https://h:443/"
// are one origin.
struct UrlOrigin {
  std::string scheme;
  std::string host;
  std::optional<int> port;  // nothing: no port named and none known for the scheme
  friend bool operator==(const UrlOrigin&, const UrlOrigin&) = default;
  // "scheme://host:port", without any user name or password the URL carried.
  std::string Text() const;
};

// The origin of an absolute URL ("scheme://[user@]host[:port][/...]"); nothing for a relative
// one or a port that is no number.
std::optional<UrlOrigin> UrlOriginParsed(std::string_view url);

// One page of the telemetry API: its frames as export lines and the link to the next page.
struct TelemetryPage {
  std::vector<ExportLine> lines;
  std::string next;   // empty: the last page
  std::string error;  // set: the body was not a page
};

// The body is {"next": ..., "results": [...]} or a bare list, with the next page then in the
// Link header (<url>; rel="next"). A frame without timestamp or frame is left out.
TelemetryPage TelemetryPageParsed(std::string_view body, std::string_view link_header);

}  // namespace zavaz3
