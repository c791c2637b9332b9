// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command/LiveCsv.h"

#include <fstream>

#include "output/Exports.h"

namespace zavaz3 {

namespace {

// The line ends in the file, read in pieces.
std::int64_t LineEnds(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::int64_t lines = 0;
  char piece[1 << 16];
  while (in.read(piece, sizeof piece) || in.gcount() > 0) {
    for (std::streamsize k = 0; k < in.gcount(); ++k) lines += piece[k] == '\n';
  }
  return lines;
}

}  // namespace

LiveCsv::LiveCsv(HeaderWriter header) : header_(header != nullptr ? header : CsvHeaderWrite) {}

LiveCsv::FileEnd LiveCsv::EndOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in || in.tellg() <= 0) return {};
  in.seekg(-1, std::ios::end);
  return {false, in.get() != '\n'};
}

std::optional<std::string> LiveCsv::Open(const std::string& path, std::ostream* standard_output) {
  path_ = path;
  standard_output_ = standard_output;
  const bool to_standard_output = path == kStandardOutputPath && standard_output != nullptr;
  const FileEnd end = to_standard_output ? FileEnd{} : EndOf(path);
  // Rows count on from the file's last row; a torn one counts once it is ended.
  rows_ = end.empty ? 0 : LineEnds(path) - 1 + (end.torn ? 1 : 0);
  return Reopen(end);
}

std::optional<std::string> LiveCsv::Reopen() {
  const bool to_standard_output = path_ == kStandardOutputPath && standard_output_ != nullptr;
  Close();
  return Reopen(to_standard_output ? FileEnd{false, false} : EndOf(path_));
}

std::optional<std::string> LiveCsv::Reopen(const FileEnd& end) {
  file_.emplace(path_, OutputMode::kAppend, standard_output_);
  if (auto failure = file_->Failure()) return failure;
  std::ostream& out = file_->Stream();
  if (end.empty) header_(out);
  if (end.torn) out << "\r\n";
  out.flush();
  return file_->Failure();
}

std::optional<std::string> LiveCsv::Append(const TelemetryRecord& record, char decimal_separator) {
  CsvRowText(line_, record, decimal_separator);
  return AppendLine(line_);
}

std::optional<std::string> LiveCsv::AppendLine(std::string_view line) {
  // A file that failed (a full disk, a folder gone) is opened anew for every row, so that logging
  // goes on by itself once the cause is mended.
  if (!file_ || file_->Failure()) {
    if (auto failure = Reopen()) return failure;
  }
  std::ostream& out = file_->Stream();
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
  out.flush();
  if (auto failure = file_->Failure()) return failure;
  ++rows_;
  return std::nullopt;
}

void LiveCsv::Close() {
  if (file_) file_->Close();
  file_.reset();
}

}  // namespace zavaz3
