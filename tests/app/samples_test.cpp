// SPDX-License-Identifier: GPL-3.0-or-later
// The files of samples/ give a new user a full panel, a chart and a picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/Parameters.h"
#include "image/ImageBlocks.h"
#include "limits/AlarmWatch.h"
#include "sources/FileLoad.h"
#include "sources/Kiss.h"
#include "sources/Satnogs.h"
#include "support/RecordingHooks.h"
#include "support/TempFolder.h"

namespace zavaz3 {
namespace {

using testing::RecordingHooks;
using testing::TempFolder;

const std::filesystem::path kSamples =
    std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "samples";

// Every record's value of the parameter lies in [low, high], the rate "off" code aside.
void ExpectWithin(const RecordStore& records, std::string_view name, double low, double high) {
  const int k = ParameterIndex(name);
  for (int n = 1; n <= records.Count(); ++n) {
    const double v = records.Slot(n).values[k];
    if (v == 2001 && name.starts_with("Angular")) continue;
    ASSERT_TRUE(v >= low && v <= high) << name << " of record " << n << " is " << v;
  }
}

void ExpectChronological(const RecordStore& records) {
  for (int n = 2; n <= records.Count(); ++n) {
    ASSERT_LT(records.Slot(n - 1).timestamp.substr(0, 19), records.Slot(n).timestamp.substr(0, 19))
        << "record " << n;
  }
}

TEST(Samples, TheCaptureGivesADayOfTelemetryAndTheWholePicture) {
  TempFolder folder;
  SessionState state;
  state.picture_path = folder.File("image.jpg");
  RecordingHooks hooks;
  FileLoad load(state, hooks, {{(kSamples / "zavaz3-2024-03-10.kss").string(), InputKind::Kiss}});
  LoadRun(load);

  ASSERT_EQ(state.records.Count(), 1440);  // one frame a minute
  ExpectChronological(state.records);
  EXPECT_EQ(state.records.Slot(1).timestamp, "2024-03-10 00:00:01");
  EXPECT_EQ(state.records.Slot(10).timestamp.size(), 27u);  // every tenth from a text frame
  EXPECT_EQ(state.records.Slot(1).source_call, "VI0VEZ");
  ExpectWithin(state.records, "OBC ID", 0, 0);
  ExpectWithin(state.records, "Battery Volt", 3.7, 4.2);
  ExpectWithin(state.records, "MCU Temp", -10, 30);
  ExpectWithin(state.records, "Angular Rate X", -200, 200);
  ExpectWithin(state.records, "Ant Burnwire", 1, 1);

  EXPECT_EQ(hooks.block_map, std::string(kPictureBlockCount, '*'));
  const std::string picture = TempFolder::Read(state.picture_path);
  ASSERT_EQ(picture.size(), std::size_t(kPictureBytes));
  EXPECT_EQ(picture.substr(0, 3), "\xFF\xD8\xFF");          // JPEG start of image
  EXPECT_NE(picture.rfind("\xFF\xD9"), std::string::npos);  // and its end
}

TEST(Samples, TheExportGivesThePassesInTimeOrder) {
  const std::string path = (kSamples / "satnogs-2024-03-10.csv").string();
  const std::string content = TempFolder::Read(path);
  ASSERT_NE(content.find("\r\n"), std::string::npos);  // CR LF, so the window never rewrites it
  SessionState state;
  RecordingHooks hooks;
  FrameState frame;
  SatnogsCsvRead(state, frame, hooks, path, content);
  // Four passes: the newest frame on line 0 counts, a frame heard by two stations once.
  EXPECT_EQ(state.records.Count(), 148);
  ExpectWithin(state.records, "Battery Volt", 3.7, 4.2);
  for (int n = 2; n <= state.records.Count(); ++n) {
    ASSERT_LE(state.records.Slot(n - 1).timestamp, state.records.Slot(n).timestamp);
  }
}

// The example limits the package installs fit the samples: only a gyro that reads OFF leaves
// them, and comes back.
TEST(Samples, TheExampleLimitsFitTheirNormalValues) {
  const LimitsParse limits = LimitsLoad(kSamples.parent_path() / "dist" / "limits.ini");
  ASSERT_TRUE(limits.errors.empty()) << limits.errors.front().Message();
  SessionState state;
  RecordingHooks hooks;
  FileLoad load(state, hooks, {{(kSamples / "zavaz3-2024-03-10.kss").string(), InputKind::Kiss}});
  LoadRun(load);
  AlarmWatch watch(limits.table);
  std::vector<AlarmEvent> events;
  for (int n = 1; n <= state.records.Count(); ++n) watch.Evaluate(state.records.Slot(n), n, events);
  ASSERT_FALSE(events.empty());
  for (const AlarmEvent& e : events) {
    const std::string name(kParameters[e.parameter].name);
    EXPECT_TRUE(name.starts_with("Angular Rate")) << name << " of record " << e.record;
    EXPECT_EQ(e.value == 2001, e.level == AlarmLevel::Warning) << name << " " << e.record;
  }
}

}  // namespace
}  // namespace zavaz3
