// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Snapshot.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QThread>

#include <filesystem>

#include "WindowTestKit.h"
#include "ui/ParameterPanel.h"
#include "ui/SnapshotName.h"

namespace zavaz3::testing {
namespace {

struct NameCase {
  const char* label;
  const char* current;
  const char* image_path;
  const char* separators;
  const char* bitmap;
  const char* png;
};

TEST(SnapshotName, ExtensionBecomesBmpAndTheImagePathStaysUntouched) {
  const NameCase cases[] = {
      {"session named by a snapshot", "zediraruz_screenshot.bmp", "/opt/zavaz3/", "/",
       "/opt/zavaz3/zediraruz_screenshot.bmp", "/opt/zavaz3/zediraruz_screenshot.png"},
      {"capture", "/caps/2022-08-20.kss", "/shots/", "/", "/shots/2022-08-20.bmp",
       "/shots/2022-08-20.png"},
      {"SatNOGS export", "/caps/log.csv", "/shots/", "/", "/shots/log.bmp", "/shots/log.png"},
      {"upper-case extension", "/caps/PASS.KSS", "/shots/", "/", "/shots/PASS.bmp",
       "/shots/PASS.png"},
      {"TLM default", "zavaz3.tlm", "/shots/", "/", "/shots/zavaz3.bmp", "/shots/zavaz3.png"},
      {"folder named kss", "/kss/csv.kss", "/kss/bmp/", "/", "/kss/bmp/csv.bmp",
       "/kss/bmp/csv.png"},
      {"dots in the name", "/caps/a.b.kss", "/s/", "/", "/s/a.b.bmp", "/s/a.b.png"},
      {"no extension", "/caps/pass", "/s/", "/", "/s/pass.bmp", "/s/pass.png"},
      {"backslash folders", "C:\\caps\\day.kss", "C:\\shots\\", "\\", "C:\\shots\\day.bmp",
       "C:\\shots\\day.png"},
      {"slash removed where it is no separator", "C:\\caps\\a/b.kss", "C:\\s/x\\", "\\",
       "C:\\sx\\ab.bmp", "C:\\sx\\ab.png"},
      {"slash kept where it separates", "/caps/a.kss", "/s/", "\\/", "/s/a.bmp", "/s/a.png"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.label);
    const SnapshotNames names = SnapshotFileNames(c.current, c.image_path, c.separators);
    EXPECT_EQ(names.bitmap, c.bitmap);
    EXPECT_EQ(names.png, c.png);
  }
}

TEST(SnapshotName, ConverterArgumentsKeepANameWithBlanksWhole) {
  EXPECT_EQ(ConverterArguments("/my shots/a b.bmp"),
            (std::vector<std::string>{"-out", "png", "-colors", "256", "-quiet", "-D",
                                      "/my shots/a b.bmp"}));
}

class SnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override { t.state.image_path = t.folder.Path().string() + "/"; }
  void Click() { t.Find<QAbstractButton>("Command1")->click(); }
  std::string Status() { return t.Find<QLineEdit>("Text4")->text().toStdString(); }

  WindowUnderTest t;
};

TEST_F(SnapshotTest, SavesTheClientAreaWithoutTheTwoControlsAndStartsTheConverter) {
  const std::string capture = t.Load({Frame(1), Frame(2)}, "2022-08-20.kss");
  Click();
  const std::string bitmap = t.folder.File("2022-08-20.bmp");
  ASSERT_EQ(t.converter.starts.size(), 1u);
  EXPECT_EQ(t.converter.starts[0], ConverterArguments(bitmap));
  EXPECT_EQ(Status(), t.folder.File("2022-08-20.png") + " converted and saved");
  EXPECT_EQ(t.state.current_file_path, capture);

  const QImage saved(QString::fromStdString(bitmap), "BMP");
  ASSERT_FALSE(saved.isNull());
  EXPECT_EQ(saved.size(), t.window.centralWidget()->size());
  // Where the snapshot button stands there is only the form's grey.
  const QRect button = t.Find("Command1")->geometry();
  for (int y = button.top(); y <= button.bottom(); ++y) {
    for (int x = button.left(); x <= button.right(); ++x) {
      ASSERT_EQ(saved.pixelColor(x, y), QColor(240, 240, 240)) << x << "," << y;
    }
  }
  EXPECT_TRUE(t.Find("Command1")->isVisible());
  EXPECT_TRUE(t.Find("Check1")->isVisible());
  EXPECT_EQ(t.Find("Picture2")->size(), t.window.centralWidget()->size());
}

// A capture named like the snapshot's bitmap or PNG in the snapshot folder: neither the bitmap,
// nor the converter that deletes it, nor the PNG may touch it.
TEST_F(SnapshotTest, NeverWritesOverOrDeletesAFileOfTheLoad) {
  const std::string capture = t.Load({Frame(1)}, "cap.bmp");
  Click();
  ASSERT_EQ(t.converter.starts.size(), 1u);
  EXPECT_EQ(t.converter.starts[0], ConverterArguments(t.folder.File("cap_snapshot.bmp")));
  EXPECT_EQ(Status(), t.folder.File("cap_snapshot.png") + " converted and saved");
  EXPECT_EQ(TempFolder::Read(capture), Capture({Frame(1)}));

  // Loaded with "cap_snapshot.png", the snapshot of that file moves on once more.
  t.folder.Write("cap_snapshot.png", Capture({Frame(2)}));
  t.dialog.answer = {DialogOutcome::Selection,
                     t.folder.Path().string() + '\0' + "cap.bmp" + '\0' + "cap_snapshot.png"};
  t.Trigger("MnuOpenKISSFile");
  Click();
  ASSERT_EQ(t.converter.starts.size(), 2u);
  EXPECT_EQ(t.converter.starts[1], ConverterArguments(t.folder.File("cap_snapshot_snapshot.bmp")));
  EXPECT_EQ(TempFolder::Read(t.folder.File("cap_snapshot.png")), Capture({Frame(2)}));
  EXPECT_EQ(TempFolder::Read(capture), Capture({Frame(1)}));
}

TEST_F(SnapshotTest, WithoutAConverterTheMessageSaysSoAndTheBitmapStays) {
  t.converter.can_start = false;
  MessageBoxAnswerer answerer;
  Click();
  const std::string bitmap = t.folder.File("zediraruz_screenshot.bmp");
  EXPECT_TRUE(std::filesystem::exists(bitmap));
  EXPECT_EQ(Status(), bitmap + " saved");
  ASSERT_EQ(answerer.seen.size(), 1u);
  EXPECT_EQ(answerer.seen[0].text, "nconvert.exe not found");
  EXPECT_EQ(answerer.seen[0].title, "Error");
  EXPECT_EQ(answerer.seen[0].icon, QMessageBox::Information);
  EXPECT_EQ(t.state.session_name, "zediraruz_screenshot.bmp");
  EXPECT_EQ(t.state.current_file_path, "");
  EXPECT_TRUE(t.Find("Command1")->isVisible());
}

TEST_F(SnapshotTest, ABitmapThatCannotBeSavedIsReportedAndNothingIsStarted) {
  t.state.image_path = t.folder.File("missing") + "/";
  Click();
  EXPECT_TRUE(t.converter.starts.empty());
  EXPECT_EQ(Status(), t.folder.File("missing") + "/zediraruz_screenshot.bmp could not be saved");
  EXPECT_TRUE(t.Find("Command1")->isVisible());
  EXPECT_TRUE(t.Find("Check1")->isVisible());
}

// The real launcher with our converter, which the build puts beside the programs.
TEST(SnapshotConverter, ProcessLauncherStartsNconvertWhichLeavesA256ColourPng) {
  App();
  if (!QFileInfo(QCoreApplication::applicationDirPath() + "/nconvert").isExecutable()) {
    GTEST_SKIP() << "nconvert is not built beside the tests";
  }
  TempFolder folder;
  const std::string bitmap = folder.File("shot with blanks.bmp");
  QImage picture(64, 48, QImage::Format_RGB32);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) picture.setPixelColor(x, y, QColor(x * 4, y * 5, (x * y) % 256));
  }
  ASSERT_TRUE(picture.save(QString::fromStdString(bitmap), "BMP"));

  ProcessConverterLauncher launcher;
  ASSERT_TRUE(launcher.Start(ConverterArguments(bitmap)));
  const QString png = QString::fromStdString(folder.File("shot with blanks.png"));
  QElapsedTimer waited;
  waited.start();
  while (std::filesystem::exists(bitmap) && waited.elapsed() < 10000) QThread::msleep(20);
  EXPECT_FALSE(std::filesystem::exists(bitmap));
  const QImage converted(png, "PNG");
  ASSERT_FALSE(converted.isNull());
  EXPECT_EQ(converted.format(), QImage::Format_Indexed8);
  EXPECT_LE(converted.colorCount(), 256);
  EXPECT_EQ(converted.size(), picture.size());
}

}  // namespace
}  // namespace zavaz3::testing
