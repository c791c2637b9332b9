// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/FilePlaces.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "support/Unprivileged.h"

namespace fs = std::filesystem;

namespace zavaz3 {
namespace {

using testing::RunUnprivileged;
using testing::TempFolder;

// One table row holds the inputs for FilePlacesFor together with the expected config search list
// and data folder. config_beside tells whether a conf.ini lies beside the program, and defaults to
// true.
struct PlacesCase {
  const char* name;
  bool writable;
  const char* xdg_config_home;
  const char* xdg_data_home;
  const char* home;
  std::vector<fs::path> config_candidates;
  fs::path data_folder;
  bool config_beside = true;
};

TEST(FilePlacesFor, PortableCopyKeepsEverythingBesideItAndInstalledOneFollowsXdg) {
  // A copy is portable only when its folder is writable and holds a conf.ini; then that file is
  // the only candidate and data stays beside it. Otherwise the candidates run: program folder, the
  // user's config folder (an absolute XDG_CONFIG_HOME, else home/.config), then the system folder.
  // Data goes under an absolute XDG_DATA_HOME, else home/.local/share. Without a home there is no
  // user candidate, and data falls back to the program folder.
  const PlacesCase cases[] = {
      {"writable program folder: everything there, whatever the environment",
       true,
       "/x/config",
       "/x/data",
       "/home/op",
       {"/opt/z/conf.ini"},
       "/opt/z"},
      {"installed, XDG folders set",
       false,
       "/x/config",
       "/x/data",
       "/home/op",
       {"/opt/z/conf.ini", "/x/config/zavaz3/conf.ini", "/etc/zavaz3/conf.ini"},
       "/x/data/zavaz3"},
      {"installed, XDG folders unset: their defaults under the home folder",
       false,
       "",
       "",
       "/home/op",
       {"/opt/z/conf.ini", "/home/op/.config/zavaz3/conf.ini", "/etc/zavaz3/conf.ini"},
       "/home/op/.local/share/zavaz3"},
      {"installed, relative XDG folders are ignored",
       false,
       "config",
       "data",
       "/home/op",
       {"/opt/z/conf.ini", "/home/op/.config/zavaz3/conf.ini", "/etc/zavaz3/conf.ini"},
       "/home/op/.local/share/zavaz3"},
      {"writable but without a conf.ini beside it: an installed copy run by root",
       true,
       "",
       "",
       "/root",
       {"/opt/z/conf.ini", "/root/.config/zavaz3/conf.ini", "/etc/zavaz3/conf.ini"},
       "/root/.local/share/zavaz3",
       false},
      {"installed, no home folder: no user folder, data stays beside the program",
       false,
       "",
       "",
       "",
       {"/opt/z/conf.ini", "/etc/zavaz3/conf.ini"},
       "/opt/z"},
  };
  for (const PlacesCase& c : cases) {
    SCOPED_TRACE(c.name);
    const FilePlaces places =
        FilePlacesFor({"/opt/z", c.writable, c.xdg_config_home, c.xdg_data_home, c.home,
                       "/etc/zavaz3", c.config_beside});
    EXPECT_EQ(places.portable, c.writable && c.config_beside);
    EXPECT_EQ(places.config_candidates, c.config_candidates);
    EXPECT_EQ(places.data_folder, c.data_folder);
  }
}

TEST(ConfigFileFound, FirstExistingCandidateWins) {
  TempFolder dir;
  FilePlaces places;
  // ConfigFileFound returns the first candidate that exists, in list order. Creating the files
  // from last to first shows each earlier one taking over.
  places.config_candidates = {dir.Path() / "program.ini", dir.Path() / "user.ini",
                              dir.Path() / "system.ini"};
  // When no candidate exists, nothing is returned.
  EXPECT_FALSE(ConfigFileFound(places));
  dir.Write("system.ini", "");
  EXPECT_EQ(ConfigFileFound(places), dir.Path() / "system.ini");
  dir.Write("user.ini", "");
  EXPECT_EQ(ConfigFileFound(places), dir.Path() / "user.ini");
  dir.Write("program.ini", "");
  EXPECT_EQ(ConfigFileFound(places), dir.Path() / "program.ini");
}

TEST(ConfigFileFound, OtherFilesAreLookedUpBesideTheCandidates) {
  TempFolder dir;
  fs::create_directories(dir.Path() / "user");
  fs::create_directories(dir.Path() / "system");
  FilePlaces places;
  // Given a file name, the lookup searches the folder of each candidate in the same order, for
  // that name in place of conf.ini.
  places.config_candidates = {dir.Path() / "conf.ini", dir.Path() / "user" / "conf.ini",
                              dir.Path() / "system" / "conf.ini"};
  EXPECT_FALSE(ConfigFileFound(places, "limits.ini"));
  dir.Write("system/limits.ini", "");
  dir.Write("conf.ini", "");  // conf.ini beside the program does not decide where limits.ini is
  // No limits.ini lies beside the program, so the system folder's copy is returned even though
  // conf.ini is there.
  EXPECT_EQ(ConfigFileFound(places, "limits.ini"), dir.Path() / "system" / "limits.ini");
  dir.Write("user/limits.ini", "");
  // The user folder comes before the system folder, so its limits.ini now wins.
  EXPECT_EQ(ConfigFileFound(places, "limits.ini"), dir.Path() / "user" / "limits.ini");
}

TEST(ConfigCandidatesText, NamesEveryPlace) {
  const struct {
    std::vector<fs::path> candidates;
    const char* text;
  } cases[] = {
      {{"/opt/z/conf.ini"}, "/opt/z/conf.ini"},
      {{"/a", "/b"}, "/a or /b"},
      {{"/usr/bin/conf.ini", "/home/op/.config/zavaz3/conf.ini", "/etc/zavaz3/conf.ini"},
       "/usr/bin/conf.ini, /home/op/.config/zavaz3/conf.ini or /etc/zavaz3/conf.ini"},
  };
  for (const auto& c : cases) {
    FilePlaces places;
    places.config_candidates = c.candidates;
    EXPECT_EQ(ConfigCandidatesText(places), c.text);
  }
}

// The real check of this process, run as an unprivileged user: the super-user may write any
// folder. 1: portable, 2: installed with the data folder from XDG_DATA_HOME.
int PlacesAsSeenBy(const fs::path& program_folder) {
  // FilePlaceInputsHere reads the environment and the real folder's writability, unlike the
  // hand-built inputs above. Any other outcome returns 3.
  const FilePlaces places = FilePlacesFor(FilePlaceInputsHere(program_folder, "/etc/zavaz3"));
  if (places.portable && places.data_folder == program_folder) return 1;
  if (!places.portable && places.data_folder == fs::path("/x/data/zavaz3")) return 2;
  return 3;
}

TEST(FilePlaceInputsHere, ReadOnlyProgramFolderIsAnInstalledCopy) {
  TempFolder dir;
  const fs::path program = dir.Path() / "bin";
  fs::create_directories(program);
  dir.Write("bin/conf.ini", "");  // a portable copy has its conf.ini beside it
  ::setenv("XDG_DATA_HOME", "/x/data", 1);
  // Mode 0555 makes the folder read-only for an unprivileged user, so even with conf.ini beside it
  // the copy counts as installed, and its data goes under XDG_DATA_HOME.
  fs::permissions(program, fs::perms(0555));
  EXPECT_EQ(RunUnprivileged([&] { return PlacesAsSeenBy(program); }), 2);
  fs::permissions(program, fs::perms(0777));
  // Once the folder is writable again, the same folder holding conf.ini is a portable copy.
  EXPECT_EQ(RunUnprivileged([&] { return PlacesAsSeenBy(program); }), 1);
  ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace zavaz3
