// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "core/DisplayHooks.h"
#include "core/SessionState.h"

namespace zavaz3 {

// The texts of the parameter panel as they stand; the window implements it, tests fake it.
class PanelTexts {
 public:
  virtual ~PanelTexts() = default;
  virtual std::string SelectorCaption(int k) = 0;
  virtual std::string ValueBoxText(int k) = 0;
  virtual std::string UnitLabelText(int k) = 0;
  virtual std::string SourceLabelText() = 0;
};

// The export path for the current file: the file-name part cut before its first "." plus the
// extension (".csv", ".tlm"); where that names a file of the current load, "_tlm" goes before
// the extension, so an export never writes over an input.
std::string ExportPath(const SessionState& state, std::string_view extension);

// The CSV header line, and the line of one record (into `line`, whose memory is reused): the
// timestamp and the values with the decimal separator given, ";" after each, CR LF.
void CsvHeaderWrite(std::ostream& out);
void CsvRowText(std::string& line, const TelemetryRecord& record, char decimal_separator);

// Header and records 1..last_record, Latin-1, CR LF.
void CsvWrite(std::ostream& out, const RecordStore& records, int last_record,
              char decimal_separator);

// The 19-line report of the panel.
void TlmWrite(std::ostream& out, PanelTexts& panel);

// "Write CSV File" and "Write TLM File": derive the path, write, report in the status line (also
// a file that could not be written, with the reason). The CSV export holds records
// 1..record count. The TLM report of an unnamed session is "zavaz3.tlm", which then names it.
void WriteCsvFileCommand(SessionState& state, DisplayHooks& hooks, char decimal_separator);
void WriteTlmFileCommand(SessionState& state, DisplayHooks& hooks, PanelTexts& panel);

}  // namespace zavaz3
