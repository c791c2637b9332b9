// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/RecordStore.h"
#include "sources/FileLoad.h"

namespace zavaz3 {

// A capture file that could not be read, from its start or part way, with the system's reason.
struct HistoryFailure {
  std::filesystem::path path;
  std::string reason;
};

// Hands on the records of the range [from_ms, to_ms), as the store keeps them, some at a time:
// `numbers` are those of the store's records in the range, in the order read. Returns false to
// stop the reading.
using RangeRecordsTake =
    std::function<bool(const RecordStore& store, std::span<const int> numbers)>;

// Reads the files one after the other, each on its own as `zavaz3 kiss` reads a capture or
// `zavaz3 satnogs` an export (FileLoad, no record limit), and hands on the records whose time
// lies in the range, a piece of a file at a time: memory does not grow with the files. Records
// without a time lie in no range. Each file is read from one opening of it, so that one renamed
// over it meanwhile is not mixed in. Returns the files that could not be read; the records read
// before a failure count. `open` opens each file.
std::vector<HistoryFailure> RangeRecordsRead(const std::vector<LoadInput>& files,
                                             std::int64_t from_ms, std::int64_t to_ms,
                                             const RangeRecordsTake& take,
                                             const InputOpener& open = FileInputOpen);

}  // namespace zavaz3
