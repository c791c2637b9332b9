// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zavaz3 {

// The lines of an export brought up to date that it did not hold before and that an export's
// reading decodes (SatnogsCsvRead): a line with the DuplicateKey of the line above it (the same
// frame heard by another station) is left to that line, as the reading leaves it.
class NewExportLines {
 public:
  // Each line of the export brought up to date, newest first, and whether it held it before.
  void Written(bool held, std::string_view line);
  // The new lines to decode, oldest first, as the reading decodes them.
  std::vector<std::string> OldestFirst() const;

 private:
  std::string above_;             // the DuplicateKey of the line before
  std::vector<std::string> new_;  // newest first
};

}  // namespace zavaz3
