// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/SnapshotName.h"

#include <algorithm>

#include "core/InputFiles.h"

namespace zavaz3 {

namespace {

// A file of the load, or the name of a session whose load gave no record: that name was kept as
// the naming file once, and snapshots have been named as that made them.
bool Taken(const SessionState& state, const std::string& path) {
  // The session's name counts only where no records file was loaded and the session has a name at
  // all; otherwise only the files of the load are taken.
  const bool session_named = state.records_file_path.empty() && !state.session_name.empty();
  return NamesInputFile(state, path) || (session_named && SameFile(path, state.session_name));
}

// The text with its last extension (after the last "." of the name) replaced.
std::string WithExtension(std::string name, std::string_view extension) {
  // Everything from the last dot on is dropped, and a name without a dot just gets the extension:
  // "cap.csv" and "cap" both give "cap.bmp".
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name.append(extension);
}

}  // namespace

SnapshotNames SnapshotFileNames(const std::string& naming_path, const std::string& image_path,
                                std::string_view folder_separators) {
  // With "/" as separator, "logs/cap.csv" and image path "snaps/" give "snaps/cap.bmp" and
  // "snaps/cap.png".
  const std::size_t last = naming_path.find_last_of(folder_separators);
  const std::string name = last == std::string::npos ? naming_path : naming_path.substr(last + 1);

  std::string bitmap = image_path + WithExtension(name, ".bmp");
  // This erases "/" from the image path too, not only from the file name.
  if (folder_separators.find('/') == std::string_view::npos) std::erase(bitmap, '/');
  // The bitmap ends in ".bmp", so its last dot is that one and only the extension changes.
  std::string png = WithExtension(bitmap, ".png");
  return {std::move(bitmap), std::move(png)};
}

SnapshotNames SnapshotNamesBesideInputs(const SessionState& state, SnapshotNames names) {
  constexpr std::string_view kBitmapExtension = ".bmp";
  while (Taken(state, names.bitmap) || Taken(state, names.png)) {
    // The bitmap always ends in ".bmp" here, so the insertion goes before it: "cap.bmp" becomes
    // "cap_snapshot.bmp", then "cap_snapshot_snapshot.bmp".
    names.bitmap.insert(names.bitmap.size() - kBitmapExtension.size(), "_snapshot");
    names.png = WithExtension(names.bitmap, ".png");
  }
  return names;
}

SnapshotNames SnapshotNamesUnused(SnapshotNames names,
                                  const std::function<bool(const std::string&)>& exists) {
  constexpr std::string_view kBitmapExtension = ".bmp";
  // Each try is built from this stem, so numbers replace each other ("cap_2", then "cap_3")
  // instead of piling up.
  const std::string stem = names.bitmap.substr(0, names.bitmap.size() - kBitmapExtension.size());
  for (int n = 2; exists(names.bitmap) || exists(names.png); ++n) {
    names.bitmap = stem + "_" + std::to_string(n) + std::string(kBitmapExtension);
    names.png = WithExtension(names.bitmap, ".png");
  }
  return names;
}

std::vector<std::string> ConverterArguments(const std::string& bitmap) {
  return {"-out", "png", "-colors", "256", "-quiet", "-D", bitmap};
}

std::string ConversionStatus(const std::string& png, const ConversionEnd& end, bool png_exists) {
  using How = ConversionEnd::How;
  if (end.how == How::Exited && end.exit_status == 0 && png_exists) {
    return png + " converted and saved";
  }
  std::string status = png + " could not be converted: ";
  switch (end.how) {
    case How::Exited:
      // Exit status 0 reaching this point means the PNG is missing.
      status += end.exit_status != 0 ? "exit status " + std::to_string(end.exit_status)
                                     : std::string("no PNG was written");
      break;
    case How::DidNotStart:
      status += "it did not start";
      break;
    case How::Crashed:
      status += "it crashed";
      break;
  }
  // Without a newline, find gives npos and substr keeps all of it; a trailing '\r' from CRLF
  // output is dropped next.
  std::string line = end.standard_error.substr(0, end.standard_error.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!line.empty()) status.append(" (").append(line).append(")");
  return status;
}

}  // namespace zavaz3
