// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/RecordStore.h"

namespace zavaz3 {

// The options of the file subcommands; an empty path means the output is not wanted, "-" is
// standard output.
struct DecodeOptions {
  std::vector<std::string> files;
  std::string csv_path;
  std::string monitor_path;
  std::string picture_path;
  std::string blockmap_path;
  std::string limits_path;  // empty: limits.ini where it is found
  std::string alarms_path;
  std::string influx_url;         // the write API to post every point to; empty: none
  std::string influx_token_file;  // empty: the token of INFLUX_TOKEN, if any
  bool verbose = false;
  int max_records = RecordStore::kMaxRecords;  // the record limit of the session
};

struct DecodeOptionsParse {
  DecodeOptions options;
  std::string error;  // set: a usage error, described
};

// Options may stand before, between or after the files; "--" ends them. `with_picture` allows
// --image and --blockmap, which only the KISS files have a use for. --influx takes an absolute
// http or https URL.
DecodeOptionsParse DecodeOptionsParsed(std::span<const std::string> args, bool with_picture);

}  // namespace zavaz3
