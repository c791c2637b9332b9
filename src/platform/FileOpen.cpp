// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileOpen.h"

#include <string>

namespace zavaz3 {

std::FILE* FileOpen(const std::filesystem::path& path, const char* mode) {
#if defined(_WIN32)
  // Each mode byte is widened as it stands, which keeps its meaning because the mode is ASCII.
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(path.c_str(), wide_mode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

}  // namespace zavaz3
