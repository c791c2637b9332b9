// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/RecordStore.h"
#include "influx/InfluxLines.h"
#include "limits/AlarmWatch.h"
#include "limits/Limits.h"

namespace zavaz3 {

// A batch of lines for one request to the write API.
struct InfluxBatch {
  std::string text;       // whole lines, each ending in "\n"
  std::size_t lines = 0;  // points in it
  int first_record = 0;   // the records whose points it holds (a record's points may be
  int last_record = 0;    // split between two batches)
};

// The points of records 1..last of a store and, when the limits hold any, of their alarm level
// changes, in record order, a batch at a time: only a batch and a record's lines are held, never
// all the lines of a run. The station of a record is its observer's name, else its call sign.
class InfluxBatches {
 public:
  static constexpr std::size_t kBatchLines = 5000;

  InfluxBatches(const RecordStore& records, int last_record, const LimitsTable& limits,
                InfluxSource source, std::size_t batch_lines = kBatchLines);

  // The next batch, of batch_lines lines but the last; nothing when every record was read.
  std::optional<InfluxBatch> Next();

  int RecordsRead() const { return next_record_ - 1; }
  int LastRecord() const { return last_record_; }
  // Records without a time InfluxDB can keep, or without a finite value: no point.
  std::int64_t LeftOut() const { return left_out_; }

 private:
  // Appends record n's lines to `out`; returns how many.
  std::size_t RecordLines(int n, std::string& out);
  // Moves up to `lines` whole lines from the front of carry_ to the batch.
  void CarryTake(InfluxBatch& batch, std::size_t lines);

  const RecordStore& records_;
  int last_record_;
  const LimitsTable& limits_;
  bool with_alarms_;
  InfluxSource source_;
  std::size_t batch_lines_;
  int next_record_ = 1;
  std::int64_t left_out_ = 0;
  InfluxLines lines_;
  AlarmWatch watch_;
  std::vector<AlarmEvent> events_;
  TelemetryRecord record_;
  std::string station_call_;  // the call sign and observer station_ was made of
  std::string station_observer_;
  std::string station_;
  std::string carry_;  // lines of the last record read that did not fit its batch
  std::size_t carry_lines_ = 0;
  int carry_record_ = 0;
  std::size_t largest_ = 0;  // the bytes of the largest batch so far
};

}  // namespace zavaz3
