// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zavaz3 {

inline constexpr std::string_view kDefaultSidsUrl = "https://db.satnogs.org/api/telemetry/";
// Where the window downloads the network's frames from (its telemetry API lies below it).
inline constexpr std::string_view kDefaultDbUrl = "https://db.satnogs.org/api/";

// The station that shares what it receives: conf.ini gives these, options of the command
// override them. Latitude and longitude are decimal degrees, north and east positive.
struct StationSettings {
  std::optional<std::string> callsign;
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::optional<std::int64_t> norad_id;
  std::string sids_url = std::string(kDefaultSidsUrl);
  std::string db_url = std::string(kDefaultDbUrl);  // always ends with "/"
  bool share = false;
};

// Whether KEY (in upper case) is one of CALLSIGN, LATITUDE, LONGITUDE, NORAD_ID, SIDS_URL, DB_URL,
// SHARE.
bool IsStationKey(std::string_view key);

// Takes the value of a station key into settings; false when it does not parse (a latitude
// outside -90..90, a longitude outside -180..180, a NORAD ID that is no whole number 1..999999999,
// a URL that is not http:// or https:// (DB_URL gets a closing "/" when it has none), SHARE other
// than yes or no, an empty callsign).
bool StationSettingTake(StationSettings& settings, std::string_view key, std::string_view value);

// The settings of base, with those given set over them (an empty URL is none given).
StationSettings StationOverridden(StationSettings base, const StationSettings& given);

// What sharing still lacks, in words for a message: "callsign", "latitude", "longitude",
// "NORAD ID". Empty when the settings are enough to share.
std::vector<std::string> StationMissing(const StationSettings& settings);

}  // namespace zavaz3
