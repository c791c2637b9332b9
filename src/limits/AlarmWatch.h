// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/SessionState.h"
#include "limits/Limits.h"

namespace zavaz3 {

// A change of level of one parameter, at the record that made it.
struct AlarmEvent {
  std::int64_t record = 0;  // the record's number
  std::string time;         // the record's timestamp text
  int parameter = 0;
  double value = 0;
  AlarmLevel level = AlarmLevel::Ok;
};

// The levels of the fourteen parameters of one record, two bits each.
class RecordLevels {
 public:
  AlarmLevel Of(int k) const { return static_cast<AlarmLevel>((bits_ >> (2 * k)) & 3U); }
  void Set(int k, AlarmLevel level) {
    bits_ = (bits_ & ~(3U << (2 * k))) | (static_cast<std::uint32_t>(level) << (2 * k));
  }
  bool Any() const { return bits_ != 0; }

 private:
  std::uint32_t bits_ = 0;
};

// Follows the parameters record by record: a level is raised once `after` records in a row were
// outside its limit, and falls back at once when a record is inside again. Every change of level
// is an event.
class AlarmWatch {
 public:
  explicit AlarmWatch(const LimitsTable& limits);

  // Evaluates the next record; appends the changes it made to `events` and returns the levels.
  RecordLevels Evaluate(const TelemetryRecord& record, std::int64_t number,
                        std::vector<AlarmEvent>& events);
  // The same from the record's values alone: the events it appends leave their time to the
  // caller, which reads a record's timestamp only when it made a change.
  RecordLevels Evaluate(const std::array<double, kParameterCount>& values, std::int64_t number,
                        std::vector<AlarmEvent>& events);
  // True when a record of these raw field values (as the store keeps them, RawRead) would change
  // nothing: every parameter inside its limits, and none counting records outside them. Its
  // levels are all ok then, and Evaluate may be left out. Most records are so, and this costs a
  // few integer comparisons where Evaluate scales and compares every value.
  bool Quiet(const RawValues& raw) const;
  // Every level back to ok, without events (a new run of records).
  void Reset();

  const LimitsTable& Limits() const { return *limits_; }

 private:
  struct Follow {
    AlarmLevel level = AlarmLevel::Ok;
    int outside = 0;   // records in a row at warning or above, counted up to `after`
    int critical = 0;  // records in a row at critical, the same
  };
  // A parameter with limits, as the evaluation of each record reads it: its ranges as plain bounds
  // (no bound is an infinite one), so that a record costs a few comparisons a parameter.
  struct Check {
    int k;
    int after;
    const ParameterLimits* limits;
    bool ranges_only;
    std::array<double, 4> bounds;  // warning low, high, critical low, high
  };
  AlarmLevel LevelOf(const Check& check, double v) const;
  void QuietRawSet(int k, const ParameterLimits& p);

  const LimitsTable* limits_;
  std::vector<Check> checks_;
  std::array<Follow, kParameterCount> follow_{};
  bool settled_ = true;  // no parameter counts records outside its limits
  // The raw values of parameter k that leave it ok: those of the interval that starts at
  // quiet_low_[k] and spans quiet_span_[k] more (one unsigned comparison), less the spots of the
  // values that a rule lists.
  std::array<std::uint32_t, kParameterCount> quiet_low_{};
  std::array<std::uint32_t, kParameterCount> quiet_span_{};
  struct RawSpot {
    int k;
    std::int32_t low;
    std::int32_t high;
  };
  std::vector<RawSpot> spots_;
  bool never_quiet_ = false;  // a parameter that no raw value leaves ok
};

// The events waiting for a program that handles them one at a time: at most kLimit; beyond, the
// oldest give way.
class AlarmQueue {
 public:
  static constexpr std::size_t kLimit = 100;
  // False when the oldest waiting event was dropped to make room.
  bool Push(AlarmEvent event);
  std::optional<AlarmEvent> Pop();
  std::size_t Size() const { return waiting_.size(); }

 private:
  std::deque<AlarmEvent> waiting_;
};

// The event as a program gets it in its environment: ZAVAZ3_TIME, ZAVAZ3_RECORD,
// ZAVAZ3_PARAMETER, ZAVAZ3_VALUE, ZAVAZ3_LEVEL and ZAVAZ3_LIMIT, the texts of the alarm CSV.
std::vector<std::pair<std::string, std::string>> AlarmEnvironment(const AlarmEvent& event,
                                                                  const LimitsTable& limits,
                                                                  char decimal_separator);

// The alarm CSV: "time;record;parameter;value;level;limit", CR LF after each line, as the other
// CSV outputs. A value shows as its value box does (a status word where it has one).
void AlarmCsvHeaderWrite(std::ostream& out);
void AlarmCsvRowText(std::string& line, const AlarmEvent& event, const LimitsTable& limits,
                     char decimal_separator);
// Header and the events of records 1..last_record, evaluated from the first.
void AlarmCsvWrite(std::ostream& out, const RecordStore& records, int last_record,
                   const LimitsTable& limits, char decimal_separator);

}  // namespace zavaz3
