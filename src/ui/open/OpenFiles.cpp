// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/open/OpenFiles.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <string_view>

#include "sources/FileOrder.h"

namespace zavaz3 {

namespace {

// Compares the ending with the last characters of the text, lowering only the text's characters,
// so the ending must be given in lower case: "LOG.KSS" matches ".kss". The size check comes first
// so that the range never starts before the text's beginning.
bool EndsWithNoCase(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() &&
         std::equal(ending.begin(), ending.end(), text.end() - ending.size(),
                    [](char lower, char c) {
                      return std::tolower(static_cast<unsigned char>(c)) == lower;
                    });
}

// A file that cannot be opened, or is empty, fails the read and counts as not beginning with the
// byte.
bool BeginsWithFrameEnd(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  char first = 0;
  return file.get(first) && static_cast<unsigned char>(first) == 0xC0;
}

}  // namespace

// The ending wins over the contents: a ".csv" file is a SatNOGS export whatever its first byte,
// and only a file with neither ending is opened and looked at, so "log.bin" starting with C0 is a
// KISS capture.
InputKind InputKindOf(const std::string& path) {
  if (EndsWithNoCase(path, ".kss")) return InputKind::Kiss;
  if (EndsWithNoCase(path, ".csv")) return InputKind::Satnogs;
  return BeginsWithFrameEnd(path) ? InputKind::Kiss : InputKind::Unknown;
}

// Every kind but SatNOGS, Unknown included, gets the capture filter.
std::string_view DialogFilter(InputKind kind) {
  return kind == InputKind::Satnogs ? kSatnogsFilter : kKissFilter;
}

std::unique_ptr<FileLoad> OpenFileCommand(SessionState& state, DisplayHooks& hooks,
                                          FileSelection& selection, FileDialog& dialog,
                                          InputKind kind) {
  // The reset comes before the dialog, so cancelling it still leaves the session reset.
  OpenCommandReset(state, hooks);
  if (!selection.Ask(dialog, hooks, DialogFilter(kind))) return nullptr;
  std::vector<LoadInput> inputs;
  // Each chosen file takes the command's kind; its name and contents are not looked at.
  for (const std::string& path : selection.Paths()) inputs.push_back({path, kind});
  return std::make_unique<FileLoad>(state, hooks, std::move(inputs));
}

std::unique_ptr<FileLoad> OpenFilesCommand(SessionState& state, DisplayHooks& hooks,
                                           FileSelection& selection,
                                           std::vector<std::string> paths) {
  // Sorting first puts the load and the kept selection in the file list's order.
  SortFileList(paths);
  std::map<std::string, InputKind> kinds;  // each file looked at once, a name given twice too
  std::vector<LoadInput> readable;
  std::vector<std::string> kept;
  std::string left_out;
  for (std::string& path : paths) {
    // The placeholder goes in before the kind is worked out; a name met again finds it and is
    // skipped, so ["a.kss", "a.kss"] gives one input.
    const auto [place, first] = kinds.try_emplace(path, InputKind::Unknown);
    if (!first) continue;
    place->second = InputKindOf(path);
    if (place->second == InputKind::Unknown) {
      // Each left-out name goes on a line of its own after the message's sentence.
      left_out.append("\r\n").append(path);
    } else {
      kept.push_back(path);
      // The path is copied into the kept list before it is moved into the load.
      readable.push_back({std::move(path), place->second});
    }
  }
  if (!left_out.empty()) {
    hooks.ShowMessage(
        "Not opened: neither a KISS capture (.kss) nor a SatNOGS export (.csv):" + left_out,
        MessageIcon::Information, "");
  }
  // Returning before the reset leaves the session untouched when nothing is readable, though the
  // message may already have been shown.
  if (readable.empty()) return nullptr;

  OpenCommandReset(state, hooks);
  selection.Keep(std::move(kept));
  return std::make_unique<FileLoad>(state, hooks, std::move(readable));
}

}  // namespace zavaz3
