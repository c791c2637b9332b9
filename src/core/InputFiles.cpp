// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/InputFiles.h"

#include <filesystem>

namespace zavaz3 {

namespace {

namespace fs = std::filesystem;

// Where the extension starts in the path: the last "." of the file name, or the end.
std::size_t ExtensionStart(const std::string& path) {
  const std::size_t name_start = path.size() - fs::path(path).filename().string().size();
  const std::size_t dot = path.rfind('.');
  return dot == std::string::npos || dot < name_start ? path.size() : dot;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code ec;
  if (fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal()) {
    return true;
  }
  return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

bool NamesInputFile(const SessionState& state, const std::string& path) {
  if (!state.current_file_path.empty() && SameFile(path, state.current_file_path)) return true;
  for (const std::string& input : state.input_paths) {
    if (SameFile(path, input)) return true;
  }
  return false;
}

std::string PathBesideInputs(const SessionState& state, std::string path, std::string_view suffix) {
  while (NamesInputFile(state, path)) path.insert(ExtensionStart(path), suffix);
  return path;
}

}  // namespace zavaz3
