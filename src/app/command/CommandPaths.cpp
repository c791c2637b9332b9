// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command/CommandPaths.h"

#include <filesystem>
#include <map>
#include <optional>
#include <system_error>
#include <utility>

#include "core/InputFiles.h"
#include "output/OutputFile.h"

namespace zavaz3 {

namespace {

namespace fs = std::filesystem;

// The option and path as the user wrote them, for example "--csv out.csv", so that a clash message
// names both.
std::string Described(const NamedOutput& output) {
  return std::string(output.option) + " " + output.path;
}

}  // namespace

// Returns the first clash found, checking outputs in order. The inputs' identities are computed
// once; each file output is compared with every input, then with every earlier file output.
std::optional<std::string> OutputsClash(std::span<const NamedOutput> outputs,
                                        std::span<const std::string> inputs) {
  std::vector<FileIdentity> input_identities;
  for (const std::string& input : inputs) input_identities.push_back(IdentityOf(input));
  const NamedOutput* to_standard_output = nullptr;
  std::vector<std::pair<const NamedOutput*, FileIdentity>> files;
  for (const NamedOutput& output : outputs) {
    // An empty path is an output not wanted: it is skipped before any check and can never clash.
    if (output.path.empty()) continue;
    // "-" is never compared with files. The second "-" is the clash, and the message names the
    // earlier option first, for example "--csv and --monitor both go to standard output".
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
    // Earlier outputs keep a pointer to their NamedOutput so the message can name that output's
    // option and path.
    for (const auto& [earlier, earlier_identity] : files) {
      if (OneFile(identity, earlier_identity)) {
        return Described(*earlier) + " and " + Described(output) + " name the same file";
      }
    }
    files.emplace_back(&output, identity);
  }
  return std::nullopt;
}

// A map keyed on the resolved path finds repeats written differently or reached through links in
// one lookup. Only identities marked hard_linked are also compared one by one, so that linear scan
// stays on the few files that need it.
std::vector<std::string> FilesOnce(const std::vector<std::string>& files, std::ostream& err) {
  std::vector<std::string> once;
  std::map<fs::path, std::string> by_path;  // the first name of each file
  std::vector<FileIdentity> hard_linked;    // the few files that need comparing one by one
  for (const std::string& file : files) {
    const FileIdentity identity = IdentityOf(file);
    std::optional<std::string> first;
    if (const auto seen = by_path.find(identity.resolved); seen != by_path.end()) {
      first = seen->second;
    } else if (identity.hard_linked) {
      for (const FileIdentity& other : hard_linked) {
        if (OneFile(identity, other)) {
          first = other.path.string();
          break;
        }
      }
    }
    if (first) {
      err << "zavaz3: " << file << " is the same file as " << *first << "; read once\n";
      continue;
    }
    // The first name of a file is kept and recorded, so each later name is told against it.
    by_path.emplace(identity.resolved, file);
    if (identity.hard_linked) hard_linked.push_back(identity);
    once.push_back(file);
  }
  return once;
}

}  // namespace zavaz3
