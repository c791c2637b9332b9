// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/SessionState.h"

namespace zavaz3 {

// What tells files apart, worked out once per path (a run may name thousands of files): the
// absolute path with every link followed, also a link at the end that points to no file yet
// (writing through it creates that file), and whether the file has other hard links.
struct FileIdentity {
  std::filesystem::path path;  // as named
  std::filesystem::path resolved;
  bool hard_linked = false;
};
FileIdentity IdentityOf(const std::filesystem::path& path);

// True when two identities are one file: one resolved path, or hard links of one file.
bool OneFile(const FileIdentity& a, const FileIdentity& b);

// True when the two paths name one file: the same spelling, or one file reached through other
// spellings, links or hard links.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// True when the path names a file of the current load (any path of its file list, the current
// file, or the file the records came from): such a file is never written over or deleted.
bool NamesInputFile(const SessionState& state, const std::filesystem::path& path);

// The path itself when it names no file of the current load; otherwise the suffix is put before
// the extension of its file name ("p.csv" -> "p_tlm.csv"), as often as needed.
std::filesystem::path PathBesideInputs(const SessionState& state, std::filesystem::path path,
                                       std::string_view suffix);

}  // namespace zavaz3
