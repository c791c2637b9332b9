// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/Exports.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/InputFiles.h"
#include "core/Parameters.h"
#include "core/ProgramInfo.h"
#include "core/TelemetryDecoder.h"
#include "output/OutputFile.h"

namespace zavaz3 {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kRuleLength = 53;
// The report's name before anything was loaded, which then names the session.
constexpr std::string_view kDefaultTlmPath = "zavaz3.tlm";
constexpr std::string_view kCrLf = "\r\n";

// Writes the file whole or not at all (an older file stays as it was; only in a folder that
// takes no new file is it written in place); the reason when that failed.
template <class Writer>
std::optional<std::string> FileWrite(const std::string& path, Writer write) {
  OutputFile file(path, OutputMode::kCreate);
  if (!file.Failure()) write(file.Stream());
  return file.Close();
}

// The CSV texts of raw field values as the store keeps them, the same as ValueText gives for
// their values. A scaled value's text (3.82) costs many times a whole number's, and there are at
// most 65,536 of them a field: each is made once an export.
class RawValueTexts {
 public:
  explicit RawValueTexts(char decimal_separator) : decimal_separator_(decimal_separator) {
    for (int k = 0; k < kParameterCount; ++k) {
      const FieldReader reader = kParameters[k].reader;
      if (kParameters[k].scale == 1.0) continue;
      for (std::int64_t raw = FieldMinimum(reader); raw <= FieldMaximum(reader); ++raw) {
        scaled_[k].push_back(
            ValueText(ScaledValue(k, static_cast<std::int32_t>(raw)), decimal_separator));
      }
    }
  }

  void Append(std::string& line, int k, std::int32_t raw) const {
    if (kParameters[k].scale == 1.0) {
      // A whole number, as ValueText writes it.
      char digits[16];
      const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, raw);
      line.append(digits, end);
      return;
    }
    const std::int64_t index = std::int64_t{raw} - FieldMinimum(kParameters[k].reader);
    if (index >= 0 && index < static_cast<std::int64_t>(scaled_[k].size())) {
      line.append(scaled_[k][static_cast<std::size_t>(index)]);
    } else {
      line.append(ValueText(ScaledValue(k, raw), decimal_separator_));  // not from a frame
    }
  }

  char DecimalSeparator() const { return decimal_separator_; }

 private:
  char decimal_separator_;
  std::array<std::vector<std::string>, kParameterCount> scaled_;  // by raw value from the least
};

// Record n's row, as CsvRowText makes it, from the raw values the store keeps; `line` is reused.
void CsvRowWrite(std::ostream& out, std::string& line, const RecordStore& records, int n,
                 const RawValueTexts& texts) {
  line.clear();
  records.TimestampAppend(n, line);
  line.push_back(';');
  if (const RawValues* raw = records.RawRead(n)) {
    for (int k = 0; k < kParameterCount; ++k) {
      texts.Append(line, k, (*raw)[k]);
      line.push_back(';');
    }
  } else {
    std::array<double, kParameterCount> values;
    records.ValuesRead(n, values);
    for (const double value : values) {
      line.append(ValueText(value, texts.DecimalSeparator())).append(";");
    }
  }
  line.append(kCrLf);
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
}

void Report(DisplayHooks& hooks, const std::string& path,
            const std::optional<std::string>& failure) {
  hooks.StatusSet(failure ? path + " could not be written: " + *failure
                          : path + " has been written");
}

}  // namespace

std::string ExportPath(const SessionState& state, std::string_view extension) {
  const std::string& current = NamingPath(state);
  // Only the file name is cut: a dot in a folder name would write into another folder.
  const std::size_t name_length = fs::path(current).filename().string().size();
  const std::string_view folder = std::string_view(current).substr(0, current.size() - name_length);
  const std::string_view name = std::string_view(current).substr(folder.size());
  // An export never overwrites a file it was made from (a SatNOGS export x.csv, or p.csv
  // loaded together with p.old.csv).
  return PathBesideInputs(
      state, std::string(folder).append(name.substr(0, name.find('.'))).append(extension), "_tlm");
}

void CsvHeaderWrite(std::ostream& out) {
  std::string line = "time;";
  for (const ParameterSpec& p : kParameters) line.append(p.name).append(";");
  line.append(kCrLf);
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
}

void CsvRowText(std::string& line, const TelemetryRecord& record, char decimal_separator) {
  line.assign(record.timestamp).append(";");
  for (double value : record.values) line.append(ValueText(value, decimal_separator)).append(";");
  line.append(kCrLf);
}

void CsvWrite(std::ostream& out, const RecordStore& records, int last_record,
              char decimal_separator) {
  CsvHeaderWrite(out);
  // The rows CsvRowText makes of the records, written from the raw values the store keeps.
  const RawValueTexts texts(decimal_separator);
  std::string line;
  for (int n = 1; n <= last_record; ++n) CsvRowWrite(out, line, records, n, texts);
}

void CsvRowsWrite(std::ostream& out, const RecordStore& records, std::span<const int> numbers,
                  char decimal_separator) {
  const RawValueTexts texts(decimal_separator);
  std::string line;
  for (const int n : numbers) CsvRowWrite(out, line, records, n, texts);
}

void TlmWrite(std::ostream& out, const TelemetryRecord* shown, char decimal_separator,
              const ValueBoxOverrides& overrides) {
  std::string text;
  text.append(kProgramTitle).append(kCrLf);
  text.append(kRuleLength, '=').append(kCrLf);
  text.append(kCrLf);
  if (shown) text.append(RecordSourceLabel(*shown));
  text.append(kCrLf);
  text.append(kCrLf);
  for (int k = 0; k < kParameterCount; ++k) {
    text.append(kParameters[k].name).append(": ");
    if (overrides[k]) {
      text.append(*overrides[k]);
    } else if (shown) {
      text.append(ValueBoxText(k, shown->values[k], decimal_separator));
    }
    text.append(" ").append(kParameters[k].unit).append(kCrLf);
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void WriteCsvFileCommand(SessionState& state, DisplayHooks& hooks, char decimal_separator) {
  if (NamingPath(state).empty()) {
    hooks.StatusSet("no input file");
    return;
  }
  const std::string path = ExportPath(state, ".csv");
  // The records held, never empty rows up to a navigator maximum that nothing has set yet.
  const int last_record = state.records.Count();
  Report(hooks, path, FileWrite(path, [&](std::ostream& out) {
           CsvWrite(out, state.records, last_record, decimal_separator);
         }));
}

void WriteTlmFileCommand(SessionState& state, DisplayHooks& hooks, const TelemetryRecord* shown,
                         char decimal_separator, const ValueBoxOverrides& overrides) {
  const bool unnamed = NamingPath(state).empty();
  // A session named by its report writes its next reports under that name: it is no file of a
  // load, so ExportPath puts nothing before its extension.
  const std::string path = unnamed ? std::string(kDefaultTlmPath) : ExportPath(state, ".tlm");
  const std::optional<std::string> failure = FileWrite(
      path, [&](std::ostream& out) { TlmWrite(out, shown, decimal_separator, overrides); });
  // Later exports and snapshots are named after the default, once a report was written.
  if (!failure && unnamed) state.session_name = kDefaultTlmPath;
  Report(hooks, path, failure);
}

}  // namespace zavaz3
