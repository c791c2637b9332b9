// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SnapshotName.h"

#include <algorithm>

#include "core/InputFiles.h"

namespace zavaz3 {

namespace {

// A file of the load, or the name of a session that loaded nothing: that name was kept as the
// current file once, and snapshots have been named as that made them.
bool Taken(const SessionState& state, const std::string& path) {
  const bool session_named = state.current_file_path.empty() && !state.session_name.empty();
  return NamesInputFile(state, path) || (session_named && SameFile(path, state.session_name));
}

// The text with its last extension (after the last "." of the name) replaced.
std::string WithExtension(std::string name, std::string_view extension) {
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name.append(extension);
}

}  // namespace

SnapshotNames SnapshotFileNames(const std::string& naming_path, const std::string& image_path,
                                std::string_view folder_separators) {
  const std::size_t last = naming_path.find_last_of(folder_separators);
  const std::string name = last == std::string::npos ? naming_path : naming_path.substr(last + 1);

  std::string bitmap = image_path + WithExtension(name, ".bmp");
  if (folder_separators.find('/') == std::string_view::npos) std::erase(bitmap, '/');
  std::string png = WithExtension(bitmap, ".png");
  return {std::move(bitmap), std::move(png)};
}

SnapshotNames SnapshotNamesBesideInputs(const SessionState& state, SnapshotNames names) {
  constexpr std::string_view kBitmapExtension = ".bmp";
  while (Taken(state, names.bitmap) || Taken(state, names.png)) {
    names.bitmap.insert(names.bitmap.size() - kBitmapExtension.size(), "_snapshot");
    names.png = WithExtension(names.bitmap, ".png");
  }
  return names;
}

std::vector<std::string> ConverterArguments(const std::string& bitmap) {
  return {"-out", "png", "-colors", "256", "-quiet", "-D", bitmap};
}

}  // namespace zavaz3
