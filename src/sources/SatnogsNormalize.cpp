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

}  // namespace

CsvNormalizer::CsvNormalizer(fs::path path) : path_(std::move(path)) {}

CsvNormalizer::~CsvNormalizer() = default;  // a new file not complete yet is removed

std::optional<NormalizedCsv> CsvNormalizer::Step() {
  if (!search_ && !output_) return Open();
  if (!output_) return Search();
  return Convert();
}

std::optional<NormalizedCsv> CsvNormalizer::Open() {
  std::error_code ec;
  if (!fs::exists(path_, ec)) return Readable(std::make_unique<OwnedByteReader>(std::string()));
  OpenedInput opened = FileInputOpen(path_);
  in_memory_ = opened.reader && opened.reader->Seekable() == nullptr;
  if (opened.reader) opened = SeekableInput(std::move(opened.reader));
  if (!opened.reader) return Unreadable(std::move(opened.failure));
  input_ = std::move(opened.reader);
  search_.emplace(*input_->Seekable());
  return std::nullopt;
}

std::optional<NormalizedCsv> CsvNormalizer::Search() {
  std::optional<SeparatorFound> found = search_->Step();
  if (!found) return std::nullopt;
  if (found->failure) return Unreadable(std::move(*found->failure));
  if (found->separator == kCrLf || !found->line_feed) {
    return Readable(std::move(input_), found->separator);
  }
  piece_.resize(kLineChunkSize);
  // Read while the new file is written beside it, where OutputFile makes one.
  if (!in_memory_ && kRenameOverAnOpenFile) {
    output_ = std::make_unique<OutputFile>(path_, OutputMode::kCreateBeside);
    if (!output_->InPlaceNeeded()) return std::nullopt;
  }
  if (!in_memory_) {
    // Written in place, the file is truncated before it would be read.
    WholeInput whole = ReadWholeAt(*input_->Seekable());
    input_.reset();  // closed before anything is written over it
    if (whole.failure) return Unreadable(std::move(*whole.failure));
    input_ = std::make_unique<OwnedByteReader>(std::move(whole.bytes));
  }
  output_ = std::make_unique<OutputFile>(path_, OutputMode::kCreate);
  // In place, all at once: a load ended part way must not leave the export half written.
  std::optional<NormalizedCsv> done;
  while (!(done = Convert())) {
  }
  return done;
}

// One chunk of the input written with every LF as CR LF. A read failure leaves the export as it
// was.
std::optional<NormalizedCsv> CsvNormalizer::Convert() {
  SeekableByteReader& from = *input_->Seekable();
  if (!output_->Failure()) {
    ReadOutcome got = from.ReadAt(at_, piece_);
    if (got.failure) {
      output_.reset();  // the new file is removed
      return Unreadable(std::move(*got.failure));
    }
    converted_.clear();
    CrLfAppend(converted_, {reinterpret_cast<const char*>(piece_.data()), got.size});
    output_->Stream().write(converted_.data(), static_cast<std::streamsize>(converted_.size()));
    at_ += static_cast<std::int64_t>(got.size);
    if (got.size == piece_.size()) return std::nullopt;
  }
  std::optional<std::string> failure = output_->Close();
  output_.reset();
  if (failure) return Unreadable(std::move(*failure), true);
  return Readable(std::move(input_));
}

NormalizedCsv SatnogsCsvNormalize(const fs::path& path) {
  CsvNormalizer normalizer(path);
  for (;;) {
    if (std::optional<NormalizedCsv> done = normalizer.Step()) return std::move(*done);
  }
}

}  // namespace zavaz3
