// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace zavaz3 {

// Sorts paths ascending, letters compared without case: the order in which the window and
// `zavaz3` read the files of one load.
void SortFileList(std::vector<std::string>& paths);

}  // namespace zavaz3
