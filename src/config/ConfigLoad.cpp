// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/ConfigLoad.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/RecordStore.h"

namespace zavaz3 {

namespace {

// Only spaces are trimmed, not tabs.
std::string_view StripSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  // The unsigned char cast keeps toupper defined for bytes above 127.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A decimal number, rounded half to even and held as a 32-bit signed value.
std::optional<std::int32_t> PortNumber(std::string_view text) {
  // Takes an optional sign, digits, and an optional point with digits, with at least one digit in
  // all. "8080.5" gives 8080, "8081.5" gives 8082, and "1e3" is rejected.
  const std::string s(StripSpaces(text));
  if (s.empty()) return std::nullopt;
  std::size_t i = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  bool digits = false;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, digits = true;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, digits = true;
  }
  if (!digits || i != s.size()) return std::nullopt;
  // from_chars: independent of the locale the window has set, and it throws nothing.
  double parsed = 0;
  // The '+' is skipped because from_chars does not accept a leading plus.
  const char* first = s.data() + (s[0] == '+' ? 1 : 0);
  const auto [end, ec] = std::from_chars(first, s.data() + s.size(), parsed);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  const double value = std::nearbyint(parsed);  // default rounding: half to even
  // Values outside the int32 range are rejected rather than wrapped.
  if (value < -2147483648.0 || value > 2147483647.0) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::string ConfigError::Message(std::string_view path) const {
  std::string kind_text;
  switch (kind) {
    case ConfigFailure::FileNotFound:
      kind_text = "File not found";
      break;
    case ConfigFailure::InputPastEndOfFile:
      kind_text = "Input past end of file";
      break;
    case ConfigFailure::InvalidArgument:
      kind_text = "Invalid argument";
      break;
    case ConfigFailure::TypeMismatch:
      kind_text = "Type mismatch";
      break;
  }
  std::string text = kind_text + ": " + std::string(path);
  if (line > 0) text += ", line " + std::to_string(line);
  if (!key.empty()) text += " (" + key + ")";
  return text;
}

ConfigResult ConfigParse(std::string_view text) {
  ConfigResult result;
  if (text.empty()) {
    result.error = ConfigError{ConfigFailure::InputPastEndOfFile, 1};
    return result;
  }
  StartupSettings& s = result.settings;
  std::string host;
  std::string port;
  int line_number = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // A line ends at CR LF, a lone CR or a lone LF.
    const std::size_t end = text.find_first_of("\r\n", pos);
    const std::string_view line =
        text.substr(pos, end == std::string_view::npos ? text.npos : end - pos);
    // CR LF counts as one line end, so "a\r\nb" is two lines. Skipped lines still count, so error
    // lines match the file.
    pos =
        end == std::string_view::npos
            ? text.size()
            : end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    ++line_number;
    if (line.empty() || line.front() == '#') continue;

    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      result.error = ConfigError{ConfigFailure::InvalidArgument, line_number};
      return result;
    }
    // The key ends at the first '='; the value keeps any '=' after it.
    const std::string key = Upper(StripSpaces(line.substr(0, eq)));
    const std::string_view raw_value = StripSpaces(line.substr(eq + 1));
    const std::string value = Upper(raw_value);
    if (key == "IMAGE_PATH") {
      // raw_value keeps its case; `value` is upper case.
      s.image_path = std::string(raw_value);
    } else if (key == "TCP_SERVER") {
      host = value;
      s.remote_host = value;
      // The label is rebuilt for each of TCP_SERVER and TCP_PORT, so either order gives
      // "[HOST:PORT]" once both are read.
      s.connection_label = "[" + host + ":" + port + "]";
    } else if (key == "TCP_PORT") {
      const std::optional<std::int32_t> number = PortNumber(value);
      if (!number) {
        result.error = ConfigError{ConfigFailure::TypeMismatch, line_number};
        return result;
      }
      // The label shows the port as written, not the rounded number.
      port = value;
      s.remote_port = *number;
      s.connection_label = "[" + host + ":" + port + "]";
    } else if (key == "MAX_RECORDS") {
      s.max_records = RecordLimitParse(value);
      if (!s.max_records) {
        result.error = ConfigError{ConfigFailure::TypeMismatch, line_number};
        return result;
      }
    } else if (key == "HTTP") {
      s.http = std::string(raw_value);
    } else if (key == "INFLUX_URL") {
      s.influx_url = std::string(raw_value);
    } else if (key == "SCREENSHOT") {
      // Any value other than YES, in any case, turns the button off.
      s.snapshot_button_shown = value == "YES";
    } else if (IsStationKey(key)) {
      if (!StationSettingTake(s.station, key, raw_value)) {
        // The error names the key, so the message says which setting failed.
        result.error = ConfigError{ConfigFailure::TypeMismatch, line_number, key};
        return result;
      }
    }
  }
  return result;
}

ConfigResult ConfigLoad(const std::filesystem::path& path) {
  std::ifstream file;
  // A directory is never opened, so it is reported as FileNotFound like a missing file. Binary
  // mode passes CR LF through to ConfigParse unchanged.
  if (!std::filesystem::is_directory(path)) file.open(path, std::ios::binary);
  if (!file.is_open()) {
    ConfigResult result;
    result.error = ConfigError{ConfigFailure::FileNotFound, 0};
    return result;
  }
  // The whole file is read into one string.
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return ConfigParse(text);
}

}  // namespace zavaz3
