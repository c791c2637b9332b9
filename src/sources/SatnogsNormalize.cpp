// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/SatnogsNormalize.h"

#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "output/OutputFile.h"

namespace zavaz3 {

namespace {

namespace fs = std::filesystem;

NormalizedCsv Readable(std::unique_ptr<ByteReader> input, std::string_view separator = kLf) {
  NormalizedCsv normalized;
  normalized.input = std::move(input);
  normalized.separator = separator;
  return normalized;
}

NormalizedCsv Unreadable(std::string failure, bool rewrite_failed = false) {
  NormalizedCsv normalized;
  normalized.failure = std::move(failure);
  normalized.rewrite_failed = rewrite_failed;
  return normalized;
}

// The text with every LF written as CR LF, added to `out`.
void CrLfAppend(std::string& out, std::string_view text) {
  std::size_t start = 0;
  for (std::size_t at; (at = text.find('\n', start)) != std::string_view::npos; start = at + 1) {
    out.append(text.data() + start, at - start).append(kCrLf);
  }
  out.append(text.data() + start, text.size() - start);
}

// A file open for reading cannot be renamed over on Windows: there the export is read whole
// before the new one takes its place.
#if defined(_WIN32)
constexpr bool kRenameOverAnOpenFile = false;
#else
constexpr bool kRenameOverAnOpenFile = true;
#endif

// Writes the input with every LF as CR LF into the file, a chunk at a time. A read failure
// leaves the export as it was.
NormalizedCsv CrLfRewrite(OutputFile& file, std::unique_ptr<ByteReader> input) {
  SeekableByteReader& from = *input->Seekable();
  std::vector<std::uint8_t> piece(kLineChunkSize);
  std::string converted;
  for (std::int64_t at = 0; !file.Failure();) {
    ReadOutcome got = from.ReadAt(at, piece);
    if (got.failure) return Unreadable(std::move(*got.failure));  // the new file is removed
    converted.clear();
    CrLfAppend(converted, {reinterpret_cast<const char*>(piece.data()), got.size});
    file.Stream().write(converted.data(), static_cast<std::streamsize>(converted.size()));
    if (got.size < piece.size()) break;
    at += static_cast<std::int64_t>(got.size);
  }
  if (std::optional<std::string> failure = file.Close()) {
    return Unreadable(std::move(*failure), true);
  }
  return Readable(std::move(input));
}

}  // namespace

NormalizedCsv SatnogsCsvNormalize(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return Readable(std::make_unique<OwnedByteReader>(std::string()));
  OpenedInput opened = FileInputOpen(path);
  const bool in_memory = opened.reader && opened.reader->Seekable() == nullptr;
  if (opened.reader) opened = SeekableInput(std::move(opened.reader));
  if (!opened.reader) return Unreadable(std::move(opened.failure));
  SeparatorFound found = SeparatorFind(*opened.reader->Seekable());
  if (found.failure) return Unreadable(std::move(*found.failure));
  if (found.separator == kCrLf || !found.line_feed) {
    return Readable(std::move(opened.reader), found.separator);
  }
  // Read while the new file is written beside it, where OutputFile makes one.
  if (!in_memory && kRenameOverAnOpenFile) {
    OutputFile beside(path, OutputMode::kCreateBeside);
    if (!beside.InPlaceNeeded()) return CrLfRewrite(beside, std::move(opened.reader));
  }
  if (!in_memory) {
    // Written in place, the file is truncated before it would be read.
    WholeInput whole = ReadWholeAt(*opened.reader->Seekable());
    opened.reader.reset();  // closed before anything is written over it
    if (whole.failure) return Unreadable(std::move(*whole.failure));
    opened.reader = std::make_unique<OwnedByteReader>(std::move(whole.bytes));
  }
  OutputFile file(path, OutputMode::kCreate);
  return CrLfRewrite(file, std::move(opened.reader));
}

}  // namespace zavaz3
