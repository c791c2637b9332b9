// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DbDownload.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDateEdit>
#include <QLineEdit>

#include "WindowTestKit.h"

namespace zavaz3::testing {
namespace {

using namespace std::chrono;

TEST(DbDownloadDialog, AsksFromTheStartOfTheFirstDayToTheEndOfTheLast) {
  App();
  DbDownloadDialog dialog(99999, QDate(2024, 3, 10));
  EXPECT_EQ(dialog.findChild<QLineEdit*>("DbNorad")->text(), "99999");
  EXPECT_EQ(dialog.findChild<QDateEdit*>("DbFrom")->date(), QDate(2024, 3, 3));
  dialog.findChild<QDateEdit*>("DbFrom")->setDate(QDate(2024, 2, 28));
  const std::optional<FetchRequest> request = dialog.Request();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->norad, 99999);
  EXPECT_EQ(request->since, sys_days(2024y / 2 / 28));
  EXPECT_EQ(request->until, sys_days(2024y / 3 / 11) - 1s);

  DbDownloadDialog empty(std::nullopt, QDate(2024, 3, 10));
  EXPECT_FALSE(empty.Request()) << "no NORAD ID";
  EXPECT_EQ(DbExportPath("/data", 99999), std::filesystem::path("/data/satnogs-99999.csv"));
}

TEST(DbDownloadDialog, IsOnTheFileMenu) {
  WindowUnderTest t;
  const QAction* action = t.window.findChild<QAction*>("MnuDownloadDb");
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text(), "&Download from SatNOGS DB…");
}

}  // namespace
}  // namespace zavaz3::testing
