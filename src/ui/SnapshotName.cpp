// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SnapshotName.h"

#include <algorithm>

#include "core/InputFiles.h"

namespace zavaz3 {

namespace {

// The text with its last extension (after the last "." of the name) replaced.
std::string WithExtension(std::string name, std::string_view extension) {
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name.append(extension);
}

}  // namespace

SnapshotNames SnapshotFileNames(std::string& current_file_path, const std::string& image_path,
                                std::string_view folder_separators) {
  if (current_file_path.empty()) current_file_path = kDefaultSnapshotFile;
  const std::size_t last = current_file_path.find_last_of(folder_separators);
  const std::string name =
      last == std::string::npos ? current_file_path : current_file_path.substr(last + 1);

  std::string bitmap = image_path + WithExtension(name, ".bmp");
  if (folder_separators.find('/') == std::string_view::npos) std::erase(bitmap, '/');
  std::string png = WithExtension(bitmap, ".png");
  return {std::move(bitmap), std::move(png)};
}

SnapshotNames SnapshotNamesBesideInputs(const SessionState& state, SnapshotNames names) {
  constexpr std::string_view kBitmapExtension = ".bmp";
  while (NamesInputFile(state, names.bitmap) || NamesInputFile(state, names.png)) {
    names.bitmap.insert(names.bitmap.size() - kBitmapExtension.size(), "_snapshot");
    names.png = WithExtension(names.bitmap, ".png");
  }
  return names;
}

std::vector<std::string> ConverterArguments(const std::string& bitmap) {
  return {"-out", "png", "-colors", "256", "-quiet", "-D", bitmap};
}

}  // namespace zavaz3
