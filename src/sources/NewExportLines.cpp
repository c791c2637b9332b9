// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/NewExportLines.h"

#include "sources/Satnogs.h"

namespace zavaz3 {

void NewExportLines::Written(bool held, std::string_view line) {
  const std::string_view key = DuplicateKey(line);
  if (!held && key != above_) new_.emplace_back(line);
  // Updated for held lines too, so a new line repeating the key of a held line above it is still
  // left out.
  above_.assign(key);
}

std::vector<std::string> NewExportLines::OldestFirst() const {
  // Written receives lines newest first, so reading new_ in reverse yields them oldest first.
  return {new_.rbegin(), new_.rend()};
}

}  // namespace zavaz3
