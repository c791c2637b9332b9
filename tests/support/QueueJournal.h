// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace zavaz3::testing {

// The entry lines of a queue file, after its header, as a killed program leaves it: what its
// writes handed to the system is there, whatever it still held itself.
inline std::vector<std::string> QueueJournalLines(const std::string& journal) {
  std::vector<std::string> entries;
  std::istringstream lines(journal);
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) entries.push_back(line);
  return entries;
}

}  // namespace zavaz3::testing
