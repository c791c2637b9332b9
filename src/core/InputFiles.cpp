// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/InputFiles.h"

#include <filesystem>

#include "core/Links.h"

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

FileIdentity IdentityOf(const std::string& path) {
  FileIdentity identity{path, {}, false};
  std::error_code ec;
  identity.resolved = fs::absolute(path, ec).lexically_normal();
  // The links at the end first, since a canonical path stops at one that points to no file yet;
  // then the linked folders on the way.
  const fs::path target = LinkTarget(identity.resolved, ec);
  if (!ec) {
    fs::path canonical = fs::weakly_canonical(target, ec);
    if (!ec) identity.resolved = std::move(canonical);
  }
  const std::uintmax_t links = fs::hard_link_count(identity.resolved, ec);
  identity.hard_linked = !ec && links > 1;
  return identity;
}

bool OneFile(const FileIdentity& a, const FileIdentity& b) {
  if (a.resolved == b.resolved) return true;
  std::error_code ec;
  return a.hard_linked && b.hard_linked && fs::equivalent(a.resolved, b.resolved, ec);
}

bool SameFile(const std::string& a, const std::string& b) {
  return a == b || OneFile(IdentityOf(a), IdentityOf(b));
}

bool NamesInputFile(const SessionState& state, const std::string& path) {
  for (const std::string* file : {&state.current_file_path, &state.records_file_path}) {
    if (!file->empty() && SameFile(path, *file)) return true;
  }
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
