// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/StationSettings.h"

namespace zavaz3 {

inline constexpr std::string_view kConfigFileName = "conf.ini";

// What conf.ini gives; a member left empty leaves its target as it was.
struct StartupSettings {
  std::optional<std::string> image_path;
  std::optional<std::string> remote_host;
  std::optional<std::int32_t> remote_port;
  std::optional<std::string> connection_label;
  std::optional<bool> snapshot_button_shown;
  std::optional<int> max_records;   // the record limit of the window
  std::optional<std::string> http;  // where `zavaz3 live` serves the station's page, as given
  // The write API of InfluxDB that `zavaz3 live` and the window's reception post records to.
  std::optional<std::string> influx_url;
  StationSettings station;  // who shares the frames received, from where
};

enum class ConfigFailure : std::uint8_t {
  FileNotFound,
  InputPastEndOfFile,
  InvalidArgument,
  TypeMismatch
};

struct ConfigError {
  ConfigFailure kind;
  int line;              // 1-based; 0 when the file could not be opened
  std::string key = {};  // the key whose value does not parse, when one does not
  std::string Message(std::string_view path) const;
};

struct ConfigResult {
  StartupSettings settings;
  std::optional<ConfigError> error;  // set: the program must not start
};

// Reads the settings file at path. Keys match in any case; values are taken in upper case,
// except IMAGE_PATH, SIDS_URL, DB_URL, HTTP and INFLUX_URL, which keep their case because file
// systems and URLs may be case-sensitive.
ConfigResult ConfigLoad(const std::filesystem::path& path);

// The same rules over text already in memory.
ConfigResult ConfigParse(std::string_view text);

}  // namespace zavaz3
