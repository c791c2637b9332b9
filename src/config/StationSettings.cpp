// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/StationSettings.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

namespace zavaz3 {

namespace {

// ConfigParse hands over upper-cased keys, which are compared exactly.
constexpr std::array<std::string_view, 7> kStationKeys{
    "CALLSIGN", "LATITUDE", "LONGITUDE", "NORAD_ID", "SIDS_URL", "DB_URL", "SHARE"};

bool IsCase(std::string_view value, std::string_view word) {
  if (value.size() != word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (std::tolower(static_cast<unsigned char>(value[k])) != word[k]) return false;
  }
  return true;
}

// A decimal number without exponent, read apart from the locale.
std::optional<double> Degrees(std::string_view text, double limit) {
  // from_chars takes no '+', so it is dropped first. The character check rejects exponents, "inf"
  // and "nan".
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-') return std::nullopt;
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  // The limit is inclusive: 90 is a valid latitude, 90.1 is not.
  if (!std::isfinite(value) || std::fabs(value) > limit) return std::nullopt;
  return value;
}

}  // namespace

bool IsStationKey(std::string_view key) {
  for (const std::string_view k : kStationKeys) {
    if (k == key) return true;
  }
  return false;
}

bool StationSettingTake(StationSettings& settings, std::string_view key, std::string_view value) {
  if (key == "CALLSIGN") {
    // Rejected when empty or holding a space or tab; stored in upper case.
    if (value.empty() || value.find_first_of(" \t") != std::string_view::npos) return false;
    std::string call(value);
    for (char& c : call) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    settings.callsign = call;
    return true;
  }
  if (key == "LATITUDE" || key == "LONGITUDE") {
    const std::optional<double> degrees = Degrees(value, key == "LATITUDE" ? 90 : 180);
    (key == "LATITUDE" ? settings.latitude : settings.longitude) = degrees;
    return degrees.has_value();
  }
  if (key == "NORAD_ID") {
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), id);
    // The whole text must be digits giving 1 to 999999999; a '+' or a trailing character fails.
    if (ec != std::errc{} || end != value.data() + value.size() || id < 1 || id > 999999999) {
      return false;
    }
    settings.norad_id = id;
    return true;
  }
  if (key == "SIDS_URL" || key == "DB_URL") {
    // A value shorter than the prefix fails on length, since substr returns all of it.
    if (!IsCase(value.substr(0, 7), "http://") && !IsCase(value.substr(0, 8), "https://")) {
      return false;
    }
    if (key == "SIDS_URL") {
      settings.sids_url = value;
    } else {
      settings.db_url = value;
      // The stored URL always ends with '/', added when missing.
      if (settings.db_url.back() != '/') settings.db_url.push_back('/');
    }
    return true;
  }
  if (key == "SHARE") {
    if (!IsCase(value, "yes") && !IsCase(value, "no")) return false;
    settings.share = IsCase(value, "yes");
    return true;
  }
  // Any key not listed above fails.
  return false;
}

// A set value in `given` replaces base; an empty sids_url keeps the base one. db_url and share
// always come from base.
StationSettings StationOverridden(StationSettings base, const StationSettings& given) {
  if (given.callsign) base.callsign = given.callsign;
  if (given.latitude) base.latitude = given.latitude;
  if (given.longitude) base.longitude = given.longitude;
  if (given.norad_id) base.norad_id = given.norad_id;
  if (!given.sids_url.empty()) base.sids_url = given.sids_url;
  return base;
}

// The names come in a fixed order; an empty list means nothing is missing.
std::vector<std::string> StationMissing(const StationSettings& settings) {
  std::vector<std::string> missing;
  if (!settings.callsign) missing.emplace_back("callsign");
  if (!settings.latitude) missing.emplace_back("latitude");
  if (!settings.longitude) missing.emplace_back("longitude");
  if (!settings.norad_id) missing.emplace_back("NORAD ID");
  return missing;
}

}  // namespace zavaz3
