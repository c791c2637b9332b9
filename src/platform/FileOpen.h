// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <filesystem>

namespace zavaz3 {

// std::fopen for a path of the path library: on Windows its native form is wide text, which
// _wfopen takes as it stands; elsewhere it is the bytes the system knows the file by. The mode
// is that of std::fopen (ASCII). nullptr and errno as std::fopen gives them when it fails.
std::FILE* FileOpen(const std::filesystem::path& path, const char* mode);

}  // namespace zavaz3
