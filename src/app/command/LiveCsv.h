// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "core/SessionState.h"
#include "output/OutputFile.h"

namespace zavaz3 {

// The CSV of a receiver. Each row is appended and handed to the system as its record is
// decoded, in one write: a receiver that is killed or loses power keeps every row written so far,
// and none is torn.
class LiveCsv {
 public:
  using HeaderWriter = void (*)(std::ostream&);
  // `header` writes the header line of a new file: the records' by default.
  explicit LiveCsv(HeaderWriter header = nullptr);

  // Opens the file for appending, creating it: the header first when it is new or empty, and a
  // last row that a power cut tore is ended, so that the next row starts a line of its own.
  // "-" is `standard_output`. Returns the reason when the file cannot be written.
  std::optional<std::string> Open(const std::string& path, std::ostream* standard_output);
  // Closes the file and opens it again, as after log rotation; the reason of a failure.
  std::optional<std::string> Reopen();
  // Appends the record's row; the reason when it could not be written.
  std::optional<std::string> Append(const TelemetryRecord& record, char decimal_separator);
  // Appends a whole line, its CR LF included.
  std::optional<std::string> AppendLine(std::string_view line);
  void Close();

  std::int64_t Rows() const { return rows_; }  // the records the file holds
  std::string Name() const { return file_ ? file_->Name() : std::string(); }

 private:
  // Whether the file is empty (or missing), and whether it ends inside a line.
  struct FileEnd {
    bool empty = true;
    bool torn = false;
  };
  static FileEnd EndOf(const std::string& path);
  std::optional<std::string> Reopen(const FileEnd& end);

  HeaderWriter header_;
  std::string path_;
  std::ostream* standard_output_ = nullptr;
  std::optional<OutputFile> file_;
  std::int64_t rows_ = 0;
  std::string line_;
};

}  // namespace zavaz3
