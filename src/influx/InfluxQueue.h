// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include <cstdint>
#include <span>

#include "core/RecordStore.h"
#include "influx/InfluxLines.h"
#include "limits/AlarmWatch.h"
#include "limits/Limits.h"
#include "share/ShareQueue.h"
#include "share/ShareSender.h"

namespace zavaz3 {

// The points waiting to be posted to InfluxDB, in the capture folder beside the SiDS queue and
// built alike (ShareQueue): one entry per record, its line and those of the alarm level changes
// it caused.
inline constexpr QueueNames kInfluxQueueNames{
    "influx-queue.txt",           "influx-queue-sent.txt",
    "influx-queue.lock",          "ZAVAZ3-INFLUX-QUEUE",
    "points to post to InfluxDB", "another program posts to InfluxDB from this folder"};

// A request carries at most this many lines, as InfluxDB advises, and what waits goes once the
// oldest of it has waited a second: a burst is posted in few requests, a record alone soon.
inline constexpr std::size_t kInfluxBatchLines = 5000;
inline constexpr std::chrono::milliseconds kInfluxBatchWait{1000};

// Whether a URL can be InfluxDB's write API: http:// or https:// and more.
bool InfluxUrlValid(std::string_view url);

// Lines (each ending in "\n") as one queue entry, which holds no newline: ESC (0x1B) stands
// before "n" for a newline and before "e" for itself; the last newline is left out. A line of
// ours holds neither byte (InfluxText makes control characters U+FFFD), so the entry is the
// lines as they are, but any text comes back whole.
void InfluxEntryAppend(std::string& entry, std::string_view lines);
// The lines of an entry appended to a request's body, each ending in "\n"; returns how many.
std::size_t InfluxEntryLinesAppend(std::string& body, std::string_view entry);

// The entry of a record: its line, then those of the changes of alarm level it caused (judged by
// `limits`), at the record's time. False, with `entry` left empty, when the record makes no
// point (InfluxLines::RecordAppend). `lines` is the scratch text it reuses.
bool InfluxRecordEntry(std::string& entry, std::string& lines, InfluxLines& points,
                       std::int64_t time_ms, const TelemetryRecord& record, InfluxSource source,
                       std::string_view station, std::span<const AlarmEvent> changes,
                       const LimitsTable* limits);

// What an answer of the write API means (InfluxAnswerJudged): Written lets the batch leave,
// Later and a setup's fault (a missing database, a refused token, a wrong URL) pause it, and
// Refused puts it aside.
AnswerVerdict InfluxSendJudged(const ShareAnswer& answer);
// A refused batch in the rejected file: a comment line "# <time> <status> <answer>" and then
// its lines, so that the file is line protocol that can be mended and posted again.
void InfluxRejectedAppend(std::string& out, std::chrono::system_clock::time_point time,
                          const ShareAnswer& answer, std::string_view body);

inline constexpr SendRules kInfluxSendRules{"influx-rejected.txt",
                                            InfluxSendJudged,
                                            InfluxEntryLinesAppend,
                                            InfluxRejectedAppend,
                                            kInfluxBatchLines,
                                            kInfluxBatchWait,
                                            true};

}  // namespace zavaz3
