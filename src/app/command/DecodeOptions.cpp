// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command/DecodeOptions.h"

#include <optional>
#include <string>

#include "app/command/Options.h"
#include "core/RecordStore.h"
#include "influx/InfluxUrl.h"

namespace zavaz3 {

// Fills the DecodeOptions fields through the option table, then checks in turn: the --max-records
// range, the picture options, a token file without a URL, no files, and the URL. Only the first
// failure is set in error.
DecodeOptionsParse DecodeOptionsParsed(std::span<const std::string> args, bool with_picture) {
  DecodeOptionsParse parse;
  DecodeOptions& o = parse.options;
  // --max-records is gathered as text so that its range and its "all" are judged here by
  // RecordLimitParse rather than by OptionsParse.
  std::string max_records;
  const Option options[] = {
      {"--csv", "", &o.csv_path},
      {"--monitor", "", &o.monitor_path},
      {"--image", "", &o.picture_path},
      {"--blockmap", "", &o.blockmap_path},
      {"--limits", "", &o.limits_path},
      {"--alarms", "", &o.alarms_path},
      {"--influx", "", &o.influx_url, nullptr, "a URL"},
      {"--influx-token-file", "", &o.influx_token_file},
      {"--verbose", "-v", nullptr, &o.verbose},
      {"--max-records", "", &max_records, nullptr, "a number or all"},
  };
  parse.error = OptionsParse(args, options, o.files);
  if (!parse.error.empty()) return parse;
  if (!max_records.empty()) {
    // Text that RecordLimitParse rejects, for example "0" or "ten", is quoted back in the message
    // with the allowed range.
    const std::optional<int> limit = RecordLimitParse(max_records);
    if (!limit) {
      parse.error = "--max-records takes a number from 1 to " +
                    std::to_string(RecordStore::kLargestLimit) + ", or all: " + max_records;
      return parse;
    }
    o.max_records = *limit;
  }
  // When pictures are not allowed, the message names --image if it was given, else --blockmap. For
  // example, "satnogs --blockmap m.txt f.csv" gives "--blockmap is an option of kiss only".
  if (!with_picture && !(o.picture_path.empty() && o.blockmap_path.empty())) {
    parse.error = std::string(o.picture_path.empty() ? "--blockmap" : "--image") +
                  " is an option of kiss only";
  } else if (o.influx_url.empty() && !o.influx_token_file.empty()) {
    parse.error = "--influx-token-file goes with --influx";
  } else if (o.files.empty()) {
    parse.error = "no input file given";
  } else if (!o.influx_url.empty()) {
    // The URL check's text becomes the error, so an empty result leaves the parse without an
    // error.
    parse.error = InfluxUrlCheck(o.influx_url);
  }
  return parse;
}

}  // namespace zavaz3
