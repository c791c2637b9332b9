// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/FilePlaces.h"

#include <cstdlib>
#include <system_error>

#include "config/ConfigLoad.h"
#include "system/FileOpen.h"

namespace fs = std::filesystem;

namespace zavaz3 {

namespace {

constexpr const char* kFolderName = "zavaz3";

// An XDG base folder: the variable when it holds an absolute path (the XDG rules ignore a
// relative one), else the default under the home folder; none without either.
std::optional<fs::path> BaseFolder(const std::string& variable, const std::string& home,
                                   const fs::path& below_home) {
  // A relative value is ignored and the default below home is used.
  if (!variable.empty() && fs::path(variable).is_absolute()) return fs::path(variable);
  if (home.empty()) return std::nullopt;
  return fs::path(home) / below_home;
}

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

FilePlaces FilePlacesFor(const FilePlaceInputs& inputs) {
  FilePlaces places;
  // The program folder is always the first candidate.
  places.config_candidates.push_back(inputs.program_folder / kConfigFileName);
  places.data_folder = inputs.program_folder;
  // A portable copy needs both a writable folder and a conf.ini beside the program; it keeps the
  // program folder only.
  if (inputs.program_folder_writable && inputs.config_beside_program) return places;

  // An installed copy looks in the user's config folder, then the system folder, in that order.
  places.portable = false;
  const std::optional<fs::path> config =
      BaseFolder(inputs.xdg_config_home, inputs.home, fs::path(".config"));
  // With XDG_CONFIG_HOME unset and HOME set to h, this is h/.config/zavaz3/conf.ini.
  if (config) places.config_candidates.push_back(*config / kFolderName / kConfigFileName);
  places.config_candidates.push_back(inputs.system_config_folder / kConfigFileName);
  const std::optional<fs::path> data =
      BaseFolder(inputs.xdg_data_home, inputs.home, fs::path(".local") / "share");
  // Without a home folder there is no place of the user's: the program folder stays, and
  // writing there fails with its reason.
  if (data) places.data_folder = *data / kFolderName;
  return places;
}

std::optional<fs::path> ConfigFileFound(const FilePlaces& places) {
  for (const fs::path& candidate : places.config_candidates) {
    std::error_code ec;
    // The error_code overload makes a candidate that cannot be checked count as absent instead of
    // throwing.
    if (fs::exists(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

std::optional<fs::path> ConfigFileFound(const FilePlaces& places, std::string_view name) {
  for (const fs::path& candidate : places.config_candidates) {
    std::error_code ec;
    // The parent folder of each candidate is searched whether or not conf.ini is there.
    const fs::path beside = candidate.parent_path() / name;
    if (fs::exists(beside, ec)) return beside;
  }
  return std::nullopt;
}

std::string ConfigCandidatesText(const FilePlaces& places) {
  std::string text;
  const std::size_t count = places.config_candidates.size();
  for (std::size_t i = 0; i < count; ++i) {
    // The last pair gets " or ", the others ", ": three give "a, b or c".
    if (i > 0) text.append(i + 1 == count ? " or " : ", ");
    text.append(places.config_candidates[i].string());
  }
  return text;
}

FilePlaceInputs FilePlaceInputsHere(const fs::path& program_folder,
                                    const fs::path& system_config_folder) {
  // A failed check leaves ec set and counts as no conf.ini beside the program.
  std::error_code ec;
  // The order follows the fields of FilePlaceInputs.
  return {program_folder,
          MayWrite(program_folder),
          Variable("XDG_CONFIG_HOME"),
          Variable("XDG_DATA_HOME"),
          Variable("HOME"),
          system_config_folder,
          fs::exists(program_folder / kConfigFileName, ec)};
}

}  // namespace zavaz3
