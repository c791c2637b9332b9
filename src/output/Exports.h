// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "core/DisplayHooks.h"
#include "core/Parameters.h"
#include "core/SessionState.h"

namespace zavaz3 {

// For each value box, the text it shows in place of the value of the record shown: "" once the
// boxes were cleared (the source label keeps that record's label), or what the user typed.
using ValueBoxOverrides = std::array<std::optional<std::string>, kParameterCount>;

// The export path for the file the records came from, else the session's name (NamingPath): its
// file name cut before its first "." plus the extension (".csv", ".tlm"); where that names a file
// of the current load, "_tlm" goes before the extension, so an export never writes over an input.
std::string ExportPath(const SessionState& state, std::string_view extension);

// The CSV header line, and the line of one record (into `line`, whose memory is reused): the
// timestamp and the values with the decimal separator given, ";" after each, CR LF.
void CsvHeaderWrite(std::ostream& out);
void CsvRowText(std::string& line, const TelemetryRecord& record, char decimal_separator);

// Header and records 1..last_record, Latin-1, CR LF.
void CsvWrite(std::ostream& out, const RecordStore& records, int last_record,
              char decimal_separator);

// The rows of the records numbered `numbers`, in that order, as CsvWrite writes them, without the
// header: a part of a store, such as the records of a time range.
void CsvRowsWrite(std::ostream& out, const RecordStore& records, std::span<const int> numbers,
                  char decimal_separator);

// The 19-line report of what the parameter panel shows: the source label and the value box texts
// of the record `shown` (none: both empty), as overridden, with the parameter table's names and
// units (a parameter without unit has an empty label).
void TlmWrite(std::ostream& out, const TelemetryRecord* shown, char decimal_separator,
              const ValueBoxOverrides& overrides = {});

// "Write CSV File" and "Write TLM File": derive the path, write, report in the status line (also
// a file that could not be written, with the reason). The CSV export holds records
// 1..record count. The TLM report of an unnamed session is "zavaz3.tlm", which then names it.
void WriteCsvFileCommand(SessionState& state, DisplayHooks& hooks, char decimal_separator);
void WriteTlmFileCommand(SessionState& state, DisplayHooks& hooks, const TelemetryRecord* shown,
                         char decimal_separator, const ValueBoxOverrides& overrides = {});

}  // namespace zavaz3
