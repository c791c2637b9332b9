// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/FileOrder.h"

#include <algorithm>

namespace zavaz3 {

namespace {

unsigned char Folded(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b - 'A' + 'a') : b;
}

// Letters without case; paths that differ only in case still get a fixed order.
bool PathLess(const std::string& a, const std::string& b) {
  const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Folded(x) == Folded(y); });
  if (ia == a.end() || ib == b.end()) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  }
  return Folded(*ia) < Folded(*ib);
}

}  // namespace

void SortFileList(std::vector<std::string>& paths) {
  std::sort(paths.begin(), paths.end(), PathLess);
}

}  // namespace zavaz3
