// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <string_view>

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
NormalizedCsv SatnogsCsvNormalize(const std::string& path);

}  // namespace zavaz3
