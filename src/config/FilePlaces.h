// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zavaz3 {

// What decides where a copy of the program keeps its files. The edge (a main) fills it from the
// real process; tests fill it by hand.
struct FilePlaceInputs {
  std::filesystem::path program_folder;
  bool program_folder_writable = false;
  std::string xdg_config_home;                 // empty: not set
  std::string xdg_data_home;                   // empty: not set
  std::string home;                            // empty: not set
  std::filesystem::path system_config_folder;  // /etc/zavaz3 for the package
  // A portable copy has its conf.ini beside it (the build puts one there); an installed copy
  // has none, also where its user may write the folder, as root may write /usr/bin.
  bool config_beside_program = true;
};

struct FilePlaces {
  // A copy in a folder its user may write (a build folder, a copy unpacked anywhere) keeps
  // everything there; an installed one follows the XDG folders.
  bool portable = true;
  // Where conf.ini is looked for, in order; the first that exists is used.
  std::vector<std::filesystem::path> config_candidates;
  // The camera picture, the daily capture files and the default snapshot folder.
  std::filesystem::path data_folder;
};

FilePlaces FilePlacesFor(const FilePlaceInputs& inputs);

// The first candidate that exists, or none.
std::optional<std::filesystem::path> ConfigFileFound(const FilePlaces& places);

// The first file called `name` beside a candidate that exists, or none: other files are looked
// up as conf.ini is.
std::optional<std::filesystem::path> ConfigFileFound(const FilePlaces& places,
                                                     std::string_view name);

// All candidates for a message: "a", "a or b", "a, b or c".
std::string ConfigCandidatesText(const FilePlaces& places);

// The inputs of this process: its environment and whether it may write the program folder.
FilePlaceInputs FilePlaceInputsHere(const std::filesystem::path& program_folder,
                                    const std::filesystem::path& system_config_folder);

}  // namespace zavaz3
