// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Snapshot.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "WindowTestKit.h"
#include "support/QtWait.h"
#include "ui/ParameterPanel.h"

namespace zavaz3::testing {
namespace {

class SnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override { t.state.image_path = t.folder.Path().string() + "/"; }
  void Click() { t.Find<QAbstractButton>("Command1")->click(); }
  std::string Status() { return t.Find<QLineEdit>("Text4")->toolTip().toStdString(); }

  WindowUnderTest t;
};

TEST_F(SnapshotTest, SavesTheClientAreaWithoutTheTwoControlsAndStartsTheConverter) {
  const std::string capture = t.Load({Frame(1), Frame(2)}, "2022-08-20.kss");
  Click();
  const std::string bitmap = t.folder.File("2022-08-20.bmp");
  ASSERT_EQ(t.converter.starts.size(), 1u);
  EXPECT_EQ(t.converter.starts[0], ConverterArguments(bitmap));
  EXPECT_EQ(Status(), bitmap + " saved");  // not converted yet
  EXPECT_EQ(t.state.current_file_path, capture);

  const QImage saved(QString::fromStdString(bitmap), "BMP");
  ASSERT_FALSE(saved.isNull());
  EXPECT_EQ(saved.size(), t.Find("FormClient")->size());
  // Where the snapshot button stands there is only the form's grey.
  const QRect button = t.Find("Command1")->geometry();
  for (int y = button.top(); y <= button.bottom(); ++y) {
    for (int x = button.left(); x <= button.right(); ++x) {
      ASSERT_EQ(saved.pixelColor(x, y), QColor(240, 240, 240)) << x << "," << y;
    }
  }
  // Where "B" stands over the chart, there is the chart without it.
  QWidget* client = t.Find("FormClient");
  QWidget* toggle = t.Find("Check1");
  const QRect b(toggle->mapTo(client, QPoint()), toggle->size());
  const QImage shown = client->grab(b).toImage().convertToFormat(QImage::Format_RGB32);
  toggle->hide();
  const QImage left_out = client->grab(b).toImage().convertToFormat(QImage::Format_RGB32);
  toggle->show();
  const QImage taken = saved.copy(b).convertToFormat(QImage::Format_RGB32);
  EXPECT_TRUE(taken == left_out) << "the picture shows something else where \"B\" stands";
  EXPECT_FALSE(taken == shown) << "the picture shows \"B\"";

  EXPECT_TRUE(t.Find("Command1")->isVisible());
  EXPECT_TRUE(t.Find("Check1")->isVisible());
  EXPECT_EQ(t.Find("Picture2")->size(), t.Find("FormClient")->size());
}

// The status line tells the PNG saved once the converter ended well and the PNG is there.
TEST_F(SnapshotTest, TheStatusTellsHowTheConverterEnded) {
  struct Case {
    const char* label;
    int exit_status;
    const char* standard_error;
    bool png_written;
    const char* status;
  };
  const Case cases[] = {
      {"converted", 0, "", true, " converted and saved"},
      {"failed", 1, "nconvert: cannot read x.bmp\n", false,
       " could not be converted: exit status 1 (nconvert: cannot read x.bmp)"},
      {"no PNG", 0, "", false, " could not be converted: no PNG was written"},
  };
  const std::string png = t.folder.File("zediraruz_screenshot.png");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(png);
    std::filesystem::remove(t.folder.File("zediraruz_screenshot.bmp"));  // as the converter does
    Click();
    ASSERT_EQ(t.converter.running.size(), 1u);
    EXPECT_EQ(Status(), t.folder.File("zediraruz_screenshot.bmp") + " saved");
    if (c.png_written) t.folder.Write("zediraruz_screenshot.png", "a PNG");
    t.converter.End({ConversionEnd::How::Exited, c.exit_status, c.standard_error});
    EXPECT_EQ(Status(), png + c.status);
  }
}

// A capture named like the snapshot's bitmap or PNG in the snapshot folder: neither the bitmap,
// nor the converter that deletes it, nor the PNG may touch it.
TEST_F(SnapshotTest, NeverWritesOverOrDeletesAFileOfTheLoad) {
  const std::string capture = t.Load({Frame(1)}, "cap.bmp");
  Click();
  ASSERT_EQ(t.converter.starts.size(), 1u);
  EXPECT_EQ(t.converter.starts[0], ConverterArguments(t.folder.File("cap_snapshot.bmp")));
  t.converter.End({});
  EXPECT_TRUE(Status().starts_with(t.folder.File("cap_snapshot.png") + " ")) << Status();
  EXPECT_EQ(TempFolder::Read(capture), Capture({Frame(1)}));

  // Loaded with "cap_snapshot.png", the snapshot of that file moves on once more.
  t.folder.Write("cap_snapshot.png", Capture({Frame(2)}));
  t.dialog.answer = {DialogOutcome::Selection,
                     t.folder.Path().string() + '\0' + "cap.bmp" + '\0' + "cap_snapshot.png"};
  t.Trigger("MnuOpenKISSFile");
  t.WaitForLoad();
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

// The bitmap is written whole or not at all: beside its name, synced, then renamed; a bitmap
// that could not be synced is not saved and leaves nothing behind, not even the file beside.
TEST(SnapshotBitmap, IsWrittenBesideSyncedAndRenamedOrNotAtAll) {
  App();
  struct Row {
    const char* name;
    int data_error;
    int folder_error;
    bool saved;
    bool there;
  };
  const Row rows[] = {
      {"synced", 0, 0, true, true},
      {"data not synced", EIO, 0, false, false},
      {"name not synced", 0, EIO, false, true},  // in place, but it may not outlast a power cut
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempFolder folder;
    QWidget client;
    client.resize(40, 30);
    SnapshotCanvas canvas(&client);
    canvas.FitTo(client.size());
    std::vector<std::string> synced;
    FileSyncCalls sync;
    sync.file_data = [&](std::FILE*) {
      // The bitmap's name stays free until the file beside it is complete.
      synced.push_back(std::filesystem::exists(folder.File("shot.bmp")) ? "over" : "data");
      return row.data_error;
    };
    sync.folder = [&](const std::filesystem::path& f) {
      synced.push_back(f == folder.Path() ? "folder" : f.string());
      return row.folder_error;
    };
    const std::string bitmap = folder.File("shot.bmp");
    EXPECT_EQ(canvas.SaveBitmap(bitmap, sync), row.saved);
    const std::vector<std::string> wanted = row.data_error
                                                ? std::vector<std::string>{"data"}
                                                : std::vector<std::string>{"data", "folder"};
    EXPECT_EQ(synced, wanted);
    EXPECT_EQ(!QImage(QString::fromStdString(bitmap), "BMP").isNull(), row.there);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
      ++files;
    EXPECT_EQ(files, row.there ? 1u : 0u) << "nothing beside it stays";
  }
}

// Runs the launcher's conversion to its end.
std::optional<ConversionEnd> Converted(ProcessConverterLauncher& launcher,
                                       const std::vector<std::string>& arguments) {
  std::optional<ConversionEnd> end;
  int calls = 0;
  bool process_gone = false;
  if (!launcher.Start(arguments, [&](const ConversionEnd& e) {
        end = e;
        if (++calls > 1) return;
        // The launcher deletes the process later; an object deleted later after it is gone only
        // once the process is, and a process that is gone calls no more.
        auto* after = new QObject;
        QObject::connect(after, &QObject::destroyed, [&process_gone] { process_gone = true; });
        after->deleteLater();
      })) {
    ADD_FAILURE() << "not started";
    return std::nullopt;
  }
  EXPECT_TRUE(WaitFor([&] { return process_gone; }, 10000));
  EXPECT_EQ(calls, 1);
  return end;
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
  const std::optional<ConversionEnd> end = Converted(launcher, ConverterArguments(bitmap));
  ASSERT_TRUE(end);
  EXPECT_EQ(end->how, ConversionEnd::How::Exited);
  EXPECT_EQ(end->exit_status, 0);
  EXPECT_FALSE(std::filesystem::exists(bitmap));
  const QImage converted(QString::fromStdString(folder.File("shot with blanks.png")), "PNG");
  ASSERT_FALSE(converted.isNull());
  EXPECT_EQ(converted.format(), QImage::Format_Indexed8);
  EXPECT_LE(converted.colorCount(), 256);
  EXPECT_EQ(converted.size(), picture.size());

  // A bitmap that is not there: it fails, quietly as it was asked.
  const std::optional<ConversionEnd> missing =
      Converted(launcher, ConverterArguments(folder.File("missing.bmp")));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->how, ConversionEnd::How::Exited);
  EXPECT_EQ(missing->exit_status, 1);
}

// How a converter ends reaches the launcher's caller: its exit status and standard error, a crash,
// a program that cannot be run.
TEST(SnapshotConverter, ProcessLauncherTellsHowTheConverterEnded) {
  App();
  using How = ConversionEnd::How;
  struct Case {
    const char* label;
    const char* script;  // nullptr: a file that is not executable
    How how;
    int exit_status;
    std::string standard_error;
  };
  const Case cases[] = {
      {"exit status", "#!/bin/sh\necho \"no $7\" >&2\necho more >&2\nexit 3\n", How::Exited, 3,
       "no /s/a b.bmp\nmore\n"},
      {"crash", "#!/bin/sh\nkill -SEGV $$\n", How::Crashed, -1, ""},
      {"not executable", nullptr, How::DidNotStart, 0, ""},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string program = folder.Write(c.label, c.script ? c.script : "#!/bin/sh\n");
    if (c.script)
      std::filesystem::permissions(program, std::filesystem::perms::owner_exec,
                                   std::filesystem::perm_options::add);
    ProcessConverterLauncher launcher(QString::fromStdString(program));
    const std::optional<ConversionEnd> end = Converted(launcher, ConverterArguments("/s/a b.bmp"));
    ASSERT_TRUE(end);
    EXPECT_EQ(end->how, c.how);
    if (c.how == How::Exited) {
      EXPECT_EQ(end->exit_status, c.exit_status);
    }
    EXPECT_EQ(end->standard_error, c.standard_error);
  }
}

}  // namespace
}  // namespace zavaz3::testing
