// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/Parameters.h"
#include "limits/AlarmWatch.h"
#include "limits/Limits.h"

namespace zavaz3 {

// The points of the records and of the alarm level changes in InfluxDB's line protocol:
//
//   zavaz3,source=file,station=VI0VEZ obc_id=0,obc_id_word="NOMINAL",battery_volt=3.9,… <ns>
//   zavaz3_alarm,parameter=battery_volt,source=file,station=VI0VEZ level="warning",value=3.4,
//     limit="3.5..4.25" <ns>
//
// Each field of a parameter is a float, written as the CSV writes its number with a point
// (ValueText: 165 * 0.02 is "3.3"), and "<key>_word" holds the value's status word where it has
// one. The time is the record's, in nanoseconds.
inline constexpr std::string_view kInfluxMeasurement = "zavaz3";
inline constexpr std::string_view kInfluxAlarmMeasurement = "zavaz3_alarm";

// Where the records came from: the tag "source".
enum class InfluxSource : std::uint8_t {
  Modem,    // received live from a KISS modem or TNC
  File,     // read from a KISS capture file
  Satnogs,  // read from a SatNOGS export
};
std::string_view InfluxSourceWord(InfluxSource source);

// The tag "station": the observing station when it is known (UTF-8, as a SatNOGS export names
// it), else the record's call sign (Latin-1, as read from its frame).
std::string InfluxStation(std::string_view observer, std::string_view source_call);

// The longest station tag, in bytes of UTF-8 before escaping; a longer name is cut, as InfluxDB
// refuses a whole batch over a series key beyond 64 KiB.
inline constexpr std::size_t kInfluxStationMaxBytes = 256;

// Turns a run of records and alarm events, in the order of the run, into lines. Records of one
// series (measurement and tags) that share a millisecond stay apart: the n-th of them (from 0)
// gets n nanoseconds more. The same run gives the same lines again, so writing it twice writes
// the same points.
class InfluxLines {
 public:
  // Appends the record's line, ending in "\n". False, with nothing appended, when the time lies
  // outside what InfluxDB can keep (about the years 1677 to 2262) or no value is finite.
  bool RecordAppend(std::string& out, std::int64_t time_ms,
                    const std::array<double, kParameterCount>& values, InfluxSource source,
                    std::string_view station);
  // Appends the event's line: its level, value and limit as the alarm CSV has them with a point
  // for separator. False, with nothing appended, on a time as above or a value that is not
  // finite.
  bool AlarmAppend(std::string& out, std::int64_t time_ms, const AlarmEvent& event,
                   const LimitsTable& limits, InfluxSource source, std::string_view station);
  // A new run: the counts of the shared milliseconds are forgotten.
  void Reset() {
    last_.clear();
    fields_ = {};
    series_ = {};
  }

 private:
  struct Last {
    std::int64_t ms;
    std::int64_t n;
  };
  // The nanoseconds of the next point of the series at time_ms.
  std::int64_t Nanoseconds(std::string_view series, std::int64_t time_ms);

  std::map<std::string, Last, std::less<>> last_;  // by series (the line up to its fields)
  std::int64_t newest_ms_ = 0;
  // Each parameter's last value and its fields ("key=value" and its word): most values of
  // telemetry repeat from record to record, and their text is the dearest part of a line.
  struct FieldsKept {
    double value = 0;
    std::string text;  // empty: none kept
  };
  std::array<FieldsKept, kParameterCount> fields_;
  // The series of the last record, escaped: a run's records come mostly from one station.
  struct SeriesKept {
    InfluxSource source = InfluxSource::Modem;
    std::string station;
    std::string text;  // empty: none kept
  };
  SeriesKept series_;
};

}  // namespace zavaz3
