// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/SessionState.h"
#include "limits/AlarmWatch.h"

namespace zavaz3 {

// The alarms of the records the window holds: the levels of every record and the changes of level
// in record order. It follows the store as records are appended, a load or a live frame at a
// time; a store that holds fewer records than were evaluated is a new run, evaluated afresh.
//
// A change keeps its record's number, not its time nor its value: a parameter that changes level
// at every record of millions costs 8 bytes a change, and the store, which keeps every record it
// held until it is written anew, gives the rest when a change is shown.
class AlarmHistory {
 public:
  explicit AlarmHistory(LimitsTable limits);
  AlarmHistory(const AlarmHistory&) = delete;
  AlarmHistory& operator=(const AlarmHistory&) = delete;

  struct CatchUpResult {
    bool restarted = false;      // the earlier records and events are gone
    std::size_t new_events = 0;  // appended at the end of Events()
  };
  // Evaluates the records appended since the last call. The store is read again by Event: it
  // must outlive the history, or the next call.
  CatchUpResult CatchUp(const RecordStore& records);

  // The levels of record n (1-based); ok for a record not evaluated.
  RecordLevels Levels(int n) const;
  int Evaluated() const { return static_cast<int>(levels_.size()); }
  // The changes of level in record order; the time and the value of change i are those of its
  // record in the store of the last CatchUp.
  std::size_t EventCount() const { return changes_.size(); }
  AlarmEvent Event(std::size_t i) const;
  const LimitsTable& Limits() const { return limits_; }

  // The nearest record before (direction -1) or after (+1) record n with any parameter in alarm.
  std::optional<int> NextInAlarm(int n, int direction) const;

  // The first of records first..last (1-based, as far as evaluated) at the highest level of
  // parameter k among them; nothing when all are ok. It reads a summary a block of records, so a
  // pixel column of a chart of millions of records costs a few reads.
  struct Worst {
    int record = 0;
    AlarmLevel level = AlarmLevel::Ok;
  };
  std::optional<Worst> WorstOf(int first, int last, int k) const;

 private:
  LimitsTable limits_;
  AlarmWatch watch_{limits_};
  static constexpr int kBlock = 256;
  std::vector<RecordLevels> levels_;  // levels_[n - 1] is record n
  // Per block of kBlock records (block b holds records b * kBlock + 1 ..), the highest level of
  // each parameter in it.
  std::vector<RecordLevels> block_highest_;
  std::uint64_t generation_ = 0;  // of the store the levels are of
  const RecordStore* records_ = nullptr;
  struct Change {
    std::int32_t record;
    std::uint8_t parameter;
    AlarmLevel level;
  };
  std::vector<Change> changes_;
  std::vector<AlarmEvent> made_;  // the changes of one record, as the watch appends them
};

}  // namespace zavaz3
