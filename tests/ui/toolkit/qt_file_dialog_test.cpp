// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/QtFileDialog.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <functional>

#include "support/QtWait.h"
#include "support/TempFolder.h"

namespace zavaz3 {
namespace {

TEST(QtFileDialog, FilterPairsBecomeNameFiltersWithEveryFileForStarDotStar) {
  EXPECT_EQ(QtNameFilters(kKissFilter), (QStringList{"KISS Files (*.kss)", "All Files (*)"}));
  EXPECT_EQ(QtNameFilters(kSatnogsFilter), (QStringList{"Log Files (*.csv)", "All Files (*)"}));
  EXPECT_EQ(QtNameFilters("Captures|*.kss;*.kiss"), QStringList{"Captures (*.kss *.kiss)"});
  EXPECT_EQ(QtNameFilters(""), QStringList{});
}

TEST(QtFileDialog, SelectedFilesBecomeTheResultText) {
  struct Case {
    const char* label;
    QStringList files;
    DialogOutcome outcome;
    std::string text;
  };
  const Case cases[] = {
      {"none", {}, DialogOutcome::Cancel, ""},
      {"one", {"/caps/b.kss"}, DialogOutcome::Selection, "/caps/b.kss"},
      {"several",
       {"/caps/b.kss", "/caps/A.kss"},
       DialogOutcome::Selection,
       std::string("/caps\0b.kss\0A.kss", 17)},
      {"in the root",
       {"/x.kss", "/y.kss"},
       DialogOutcome::Selection,
       std::string("/\0x.kss\0y.kss", 13)},
      {"two folders", {"/a/x.kss", "/b/y.kss"}, DialogOutcome::Failure, ""},
      {"utf-8 names",
       {QString::fromUtf8("/caps/\u00FC.kss")},
       DialogOutcome::Selection,
       "/caps/\xC3\xBC.kss"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const DialogAnswer answer = AnswerFor(c.files);
    EXPECT_EQ(answer.outcome, c.outcome);
    EXPECT_EQ(answer.result_text, c.text);
  }
}

// A typed name of a file that does not exist is accepted and handed on, as the reader takes a
// missing file as empty.
TEST(QtFileDialog, TypedNamesOfMissingFilesAreAcceptedAndTheCompletionListCloses) {
  int argc = 1;
  char name[] = "qt_file_dialog_test";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  testing::TempFolder folder;
  folder.Write("a.kss", "x");
  QWidget owner;
  QtFileDialog dialog(&owner);
  const QString dir = QString::fromStdString(folder.Path().string());
  // Types the text into the dialog's name box in the folder and presses Open.
  const auto answer_with = [&](const QString& typed) {
    QTimer::singleShot(0, [&owner, &dir, typed] {
      auto* shown = owner.findChild<QFileDialog*>();
      ASSERT_NE(shown, nullptr);
      shown->setDirectory(dir);
      auto* name_box = shown->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name_box, nullptr);
      name_box->setText(typed);
      QMetaObject::invokeMethod(shown, "accept");
    });
    // A dialog that refused the names would wait for the user; close what is still open.
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [] {
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    watchdog.start(2000);
    return dialog.Ask(kKissFilter);
  };
  const DialogAnswer missing = answer_with("missing.kss");
  EXPECT_EQ(missing.outcome, DialogOutcome::Selection);
  EXPECT_EQ(missing.result_text, folder.File("missing.kss"));
  const DialogAnswer several = answer_with("\"gone.kss\" \"lost.kss\"");
  EXPECT_EQ(several.outcome, DialogOutcome::Selection);
  EXPECT_EQ(several.result_text, folder.Path().string() + std::string("\0gone.kss\0lost.kss", 18));

  // Typing opens the list of names that complete the text; it closes with the dialog.
  folder.Write("ab.kss", "x");
  QWidget* completions = nullptr;
  bool opened = false;
  QTimer::singleShot(0, [&] {
    auto* shown = owner.findChild<QFileDialog*>();
    shown->setDirectory(dir);
    auto* name_box = shown->findChild<QLineEdit*>("fileNameEdit");
    name_box->clear();
    shown->activateWindow();
    name_box->setFocus();
    // The folder is read in the background: type once its names are known.
    const auto wait = [](const std::function<bool()>& done) { testing::WaitFor(done, 2000); };
    wait([&] {
      return shown->findChild<QFileSystemModel*>()->rowCount(
                 shown->findChild<QFileSystemModel*>()->index(dir)) >= 2;
    });
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(name_box, &key);
    completions = name_box->completer()->popup();
    wait([&] { return completions->isVisible(); });
    opened = completions && completions->isVisible();
    QMetaObject::invokeMethod(shown, "accept");
  });
  dialog.Ask(kKissFilter);
  ASSERT_TRUE(opened);
  EXPECT_FALSE(completions->isVisible());
}

}  // namespace
}  // namespace zavaz3
