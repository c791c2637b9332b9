// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/open/FileSelection.h"

#include <filesystem>

#include "sources/FileOrder.h"

namespace zavaz3 {

std::vector<std::string> SelectionPaths(std::string_view result_text) {
  std::vector<std::string> paths;
  const std::size_t first_nul = result_text.find('\0');
  // Without a NUL, the whole text is one path, and an empty text gives no path.
  if (first_nul == std::string_view::npos) {
    if (!result_text.empty()) paths.emplace_back(result_text);
    return paths;
  }
  const std::string_view folder = result_text.substr(0, first_nul);
  const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
  std::size_t start = first_nul + 1;
  // Names run from after each NUL to the next one or to the end; empty names, such as after a
  // trailing NUL, are skipped. For the folder "d" and the names "b.kss" and "a.kss", the paths are
  // "d" + separator + each name, then sorted.
  while (start <= result_text.size()) {
    std::size_t stop = result_text.find('\0', start);
    if (stop == std::string_view::npos) stop = result_text.size();
    const std::string_view name = result_text.substr(start, stop - start);
    // Always one separator, also after a folder that ends in one: the path stays valid.
    if (!name.empty()) paths.push_back(std::string(folder).append(1, separator).append(name));
    start = stop + 1;
  }
  SortFileList(paths);
  return paths;
}

bool FileSelection::Ask(FileDialog& dialog, DisplayHooks& hooks, std::string_view filter) {
  DialogAnswer answer = dialog.Ask(filter);
  // A text past the limit is taken as too many files, even when the dialog reports a selection.
  if (answer.outcome == DialogOutcome::Selection && answer.result_text.size() > kResultTextLimit) {
    answer.outcome = DialogOutcome::TooManyFiles;
  }
  switch (answer.outcome) {
    case DialogOutcome::Selection: {
      std::vector<std::string> paths = SelectionPaths(answer.result_text);
      // A selection with no names leaves the list as it was and the command stops.
      if (paths.empty()) return false;
      paths_ = std::move(paths);
      return true;
    }
    case DialogOutcome::TooManyFiles:
      hooks.ShowMessage(kTooManyFilesMessage, MessageIcon::None, "");
      return false;
    case DialogOutcome::Cancel:
    case DialogOutcome::Failure:
      return false;
  }
  // Reached only by an outcome that none of the cases names.
  return false;
}

}  // namespace zavaz3
