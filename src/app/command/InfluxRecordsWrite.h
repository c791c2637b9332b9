// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/command/Command.h"
#include "core/RecordStore.h"
#include "http/InfluxWriteRun.h"
#include "influx/InfluxLines.h"
#include "limits/Limits.h"

namespace zavaz3 {

// Posts the points of records 1..Count() of the store, and of their alarm level changes when the
// limits hold any, to the write API in batches of 5,000 lines. Tells on io.err each batch whose
// points the server refused, why the run stopped, the progress when io.err is a terminal, and
// with `verbose` the points written. Returns kExitFileFailed when a point was not written (the
// records without a time are told, and are no failure), else kExitSuccess.
int InfluxRecordsWrite(const RecordStore& records, const LimitsTable& limits, InfluxSource source,
                       const InfluxTarget& target, CommandIo& io, bool verbose,
                       const InfluxWritePolicy& policy = {});

}  // namespace zavaz3
