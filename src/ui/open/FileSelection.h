// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/DisplayHooks.h"

namespace zavaz3 {

inline constexpr std::string_view kKissFilter = "KISS Files (*.kss)|*.kss|All Files (*.*)|*.*";
inline constexpr std::string_view kSatnogsFilter = "Log Files (*.csv)|*.csv|All Files (*.*)|*.*";
inline constexpr std::string_view kTooManyFilesMessage =
    "Es wurden zu viele Dateien ausgew\xE4hlt!";
// Folder, NUL and names of a selection must fit this many characters.
inline constexpr std::size_t kResultTextLimit = 2048;

enum class DialogOutcome { Selection, Cancel, TooManyFiles, Failure };

struct DialogAnswer {
  DialogOutcome outcome = DialogOutcome::Cancel;
  // One file: its full path. Several: the folder, then each name, separated by NUL characters.
  std::string result_text;
};

// The open-file dialog; the window passes its own, tests a fake.
class FileDialog {
 public:
  virtual ~FileDialog() = default;
  virtual DialogAnswer Ask(std::string_view filter) = 0;
};

// The paths of a result text, sorted ascending with letters compared without case
// (SortFileList).
std::vector<std::string> SelectionPaths(std::string_view result_text);

// The file list shared by both open commands for the life of the program.
class FileSelection {
 public:
  const std::vector<std::string>& Paths() const { return paths_; }

  // Shows the dialog. True when the command goes on to read Paths(); a cancel, a failure and a
  // too large selection (after its message) leave the list as it was and return false.
  bool Ask(FileDialog& dialog, DisplayHooks& hooks, std::string_view filter);
  // Files chosen another way than through the dialog.
  void Keep(std::vector<std::string> paths) { paths_ = std::move(paths); }

 private:
  std::vector<std::string> paths_;
};

}  // namespace zavaz3
