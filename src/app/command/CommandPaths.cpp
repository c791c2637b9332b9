// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command/CommandPaths.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "output/OutputFile.h"

namespace zavaz3 {

namespace {

namespace fs = std::filesystem;

constexpr int kLinkHops = 40;  // as many as the kernel follows

// What tells files apart. Worked out once per path: a run may name thousands of files.
struct FileIdentity {
  fs::path resolved;                             // absolute, every link followed
  std::optional<std::pair<dev_t, ino_t>> inode;  // set when the file exists
};

// The absolute path with every link resolved, also a link at the end that points to no file yet:
// writing through it creates the file it points to.
fs::path Resolved(const std::string& path) {
  std::error_code ec;
  fs::path resolved = fs::absolute(path, ec).lexically_normal();
  for (int hop = 0; hop < kLinkHops; ++hop) {
    fs::path canonical = fs::weakly_canonical(resolved, ec);
    if (ec) break;
    resolved = std::move(canonical);
    if (!fs::is_symlink(resolved, ec)) break;
    const fs::path link = fs::read_symlink(resolved, ec);
    if (ec) break;
    resolved = (resolved.parent_path() / link).lexically_normal();
  }
  return resolved;
}

FileIdentity IdentityOf(const std::string& path) {
  FileIdentity identity{Resolved(path), std::nullopt};
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) identity.inode = {status.st_dev, status.st_ino};
  return identity;
}

bool OneFile(const FileIdentity& a, const FileIdentity& b) {
  return a.resolved == b.resolved || (a.inode && a.inode == b.inode);
}

std::string Described(const NamedOutput& output) {
  return std::string(output.option) + " " + output.path;
}

}  // namespace

std::optional<std::string> OutputsClash(std::span<const NamedOutput> outputs,
                                        std::span<const std::string> inputs) {
  std::vector<FileIdentity> input_identities;
  for (const std::string& input : inputs) input_identities.push_back(IdentityOf(input));
  const NamedOutput* to_standard_output = nullptr;
  std::vector<std::pair<const NamedOutput*, FileIdentity>> files;
  for (const NamedOutput& output : outputs) {
    if (output.path.empty()) continue;
    if (output.path == kStandardOutputPath) {
      if (to_standard_output != nullptr) {
        return std::string(to_standard_output->option) + " and " + std::string(output.option) +
               " both go to standard output, which takes one output at most";
      }
      to_standard_output = &output;
      continue;
    }
    const FileIdentity identity = IdentityOf(output.path);
    for (const FileIdentity& input : input_identities) {
      if (OneFile(identity, input)) {
        return Described(output) + " is an input file, which is never written";
      }
    }
    for (const auto& [earlier, earlier_identity] : files) {
      if (OneFile(identity, earlier_identity)) {
        return Described(*earlier) + " and " + Described(output) + " name the same file";
      }
    }
    files.emplace_back(&output, identity);
  }
  return std::nullopt;
}

std::vector<std::string> FilesOnce(const std::vector<std::string>& files, std::ostream& err) {
  std::vector<std::string> once;
  std::map<fs::path, std::string> by_path;  // the first name of each file
  std::map<std::pair<dev_t, ino_t>, std::string> by_inode;
  for (const std::string& file : files) {
    const FileIdentity identity = IdentityOf(file);
    const auto path_seen = by_path.find(identity.resolved);
    const auto inode_seen = identity.inode ? by_inode.find(*identity.inode) : by_inode.end();
    if (path_seen != by_path.end() || inode_seen != by_inode.end()) {
      const std::string& first =
          path_seen != by_path.end() ? path_seen->second : inode_seen->second;
      err << "zavaz3: " << file << " is the same file as " << first << "; read once\n";
      continue;
    }
    by_path.emplace(identity.resolved, file);
    if (identity.inode) by_inode.emplace(*identity.inode, file);
    once.push_back(file);
  }
  return once;
}

}  // namespace zavaz3
