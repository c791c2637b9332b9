// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/InputFiles.h"

#include <filesystem>

#include "core/Links.h"

namespace zavaz3 {

namespace {

namespace fs = std::filesystem;

// Where the extension starts in the path's text: the last "." of the file name, or the end.
std::size_t ExtensionStart(const fs::path::string_type& path) {
  const std::size_t name_start = path.size() - fs::path(path).filename().native().size();
  const std::size_t dot = path.rfind('.');
  return dot == fs::path::string_type::npos || dot < name_start ? path.size() : dot;
}

}  // namespace

FileIdentity IdentityOf(const fs::path& path) {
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

bool SameFile(const fs::path& a, const fs::path& b) {
  return a == b || OneFile(IdentityOf(a), IdentityOf(b));
}

bool NamesInputFile(const SessionState& state, const fs::path& path) {
  for (const fs::path* file : {&state.current_file_path, &state.records_file_path}) {
    if (!file->empty() && SameFile(path, *file)) return true;
  }
  for (const fs::path& input : state.input_paths) {
    if (SameFile(path, input)) return true;
  }
  return false;
}

fs::path PathBesideInputs(const SessionState& state, fs::path path, std::string_view suffix) {
  const fs::path::string_type between = fs::path(suffix).native();
  while (NamesInputFile(state, path)) {
    fs::path::string_type text = path.native();
    text.insert(ExtensionStart(text), between);
    path = std::move(text);
  }
  return path;
}

}  // namespace zavaz3
