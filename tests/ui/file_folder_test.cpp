// SPDX-License-Identifier: GPL-3.0-or-later
// The folder of an installed window's files (the user's data folder) and conf.ini's IMAGE_PATH.
#include <gtest/gtest.h>

#include <filesystem>

#include "WindowTestKit.h"
#include "config/ConfigLoad.h"
#include "ui/live/LiveReception.h"

namespace fs = std::filesystem;

namespace zavaz3::testing {
namespace {

TEST(UseFileFolder, PictureCapturesAndSnapshotsGoThereUnlessImagePathNamesAnother) {
  WindowUnderTest t;
  const fs::path data = t.folder.Path() / "data";
  t.window.UseFileFolder(data);
  EXPECT_EQ(t.state.image_path, (data / "").string());
  EXPECT_EQ(t.state.picture_path, (data / "image.jpg").string());
  EXPECT_EQ(t.window.Live().CaptureFolder(), data);

  // conf.ini is applied after the folder: its IMAGE_PATH moves the snapshots only.
  t.window.ApplySettings(ConfigParse("IMAGE_PATH=/srv/shots/\n").settings);
  EXPECT_EQ(t.state.image_path, "/srv/shots/");
  EXPECT_EQ(t.state.picture_path, (data / "image.jpg").string());
  EXPECT_EQ(t.window.Live().CaptureFolder(), data);
}

}  // namespace
}  // namespace zavaz3::testing
