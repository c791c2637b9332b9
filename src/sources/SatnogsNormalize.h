// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sources/ByteReader.h"
#include "sources/ChunkedLines.h"

namespace zavaz3 {

// What SatnogsCsvNormalize found: the export to read, or nothing and why.
struct NormalizedCsv {
  // Read at any offset; a missing file reads as empty. After a rewrite it is the content as it
  // was, whose lines split at LF are the rewritten file's lines.
  std::unique_ptr<ByteReader> input;
  std::string_view separator = kLf;  // what ends the lines of `input`
  std::string failure;               // the errno text when input is null
  bool rewrite_failed = false;       // read, but not written back with CR LF line ends
};

// Brings the export at path to CR LF line ends where it holds none, written as every output is
// (OutputFile): the converted text goes to a new file beside it (beside the file a link points
// to: the link stays a link) that keeps its permission bits and is renamed over it once it is
// on the disk; where that folder takes no new file, the file is rewritten in place. The export
// is converted a chunk at a time, and read whole first only where it is rewritten in place or
// cannot be read at any offset (a FIFO). Gives the export to read, or nothing and the reason
// when the file exists but could not be read or written back.
NormalizedCsv SatnogsCsvNormalize(const std::filesystem::path& path);

class OutputFile;

// The same a piece at a time, so that the window answers while a large export is searched and
// converted: each step reads one chunk. Where the export is rewritten in place, it is read whole
// and written in one step, so that ending early never leaves it half written; ending early
// otherwise leaves it as it was.
class CsvNormalizer {
 public:
  explicit CsvNormalizer(std::filesystem::path path);
  ~CsvNormalizer();
  CsvNormalizer(const CsvNormalizer&) = delete;
  CsvNormalizer& operator=(const CsvNormalizer&) = delete;

  // Nothing while there is more to do; then the export to read, or why there is none.
  std::optional<NormalizedCsv> Step();

 private:
  std::optional<NormalizedCsv> Open();
  std::optional<NormalizedCsv> Search();
  std::optional<NormalizedCsv> Convert();

  std::filesystem::path path_;
  std::unique_ptr<ByteReader> input_;
  bool in_memory_ = false;  // a FIFO, read whole on opening
  std::optional<SeparatorSearch> search_;
  std::unique_ptr<OutputFile> output_;
  std::vector<std::uint8_t> piece_;
  std::string converted_;
  std::int64_t at_ = 0;
};

}  // namespace zavaz3
