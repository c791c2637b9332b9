// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DbDownload.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>

#include "WindowTestKit.h"
#include "support/DbStandIn.h"
#include "support/QtWait.h"
#include "ui/WindowHooks.h"

namespace zavaz3::testing {
namespace {

using namespace std::chrono;

constexpr int kPatienceMs = DbStandIn::kPatienceMs;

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

  EXPECT_EQ(DbExportPath("/data", 99999), std::filesystem::path("/data/satnogs-99999.csv"));
}

TEST(DbDownloadDialog, OkOnlyForSomethingToAsk) {
  App();
  struct Row {
    const char* name;
    std::optional<std::int64_t> norad;
    QDate from, to;
    bool ok;
  };
  const Row rows[] = {
      {"a NORAD ID and a week", 99999, QDate(2024, 3, 3), QDate(2024, 3, 10), true},
      {"one day", 99999, QDate(2024, 3, 10), QDate(2024, 3, 10), true},
      {"no NORAD ID", std::nullopt, QDate(2024, 3, 3), QDate(2024, 3, 10), false},
      {"NORAD ID 0", 0, QDate(2024, 3, 3), QDate(2024, 3, 10), false},
      {"the last day before the first", 99999, QDate(2024, 3, 11), QDate(2024, 3, 10), false},
  };
  for (const Row& row : rows) {
    DbDownloadDialog dialog(row.norad, QDate(2024, 3, 10));
    dialog.findChild<QDateEdit*>("DbFrom")->setDate(row.from);
    dialog.findChild<QDateEdit*>("DbTo")->setDate(row.to);
    auto* buttons = dialog.findChild<QDialogButtonBox*>("DbButtons");
    EXPECT_EQ(buttons->button(QDialogButtonBox::Ok)->isEnabled(), row.ok) << row.name;
    EXPECT_EQ(dialog.Request().has_value(), row.ok) << row.name;
  }
}

// A refused or cancelled download loads nothing, one that failed part way loads what it wrote.
TEST(DbDownloadResultOf, WordingAndWhatIsLoaded) {
  TempFolder folder;
  const QString written = QString::fromStdString(folder.Write("satnogs-1.csv", "h\r\n"));
  const QString missing = QString::fromStdString(folder.File("satnogs-2.csv"));
  using Kind = FetchOutcome::Kind;
  struct Row {
    Kind kind;
    std::string message;
    std::string file_failure;
    QString file;
    std::string text;
    bool loads;
  };
  const Row rows[] = {
      {Kind::Done, "", "", written, "Download from SatNOGS DB: 5 frames fetched", true},
      {Kind::NothingToFetch, "", "", written, "Download from SatNOGS DB: 5 frames fetched", true},
      {Kind::Done, "", "", missing, "Download from SatNOGS DB: 5 frames fetched", false},
      {Kind::Failed, "timed out", "No space left on device", written,
       "Download from SatNOGS DB: timed out; No space left on device; 5 frames fetched", true},
      {Kind::Refused, "token refused", "", written,
       "Download from SatNOGS DB: token refused; 5 frames fetched", false},
      {Kind::Cancelled, "cancelled", "", written,
       "Download from SatNOGS DB: cancelled; 5 frames fetched", false},
  };
  for (const Row& row : rows) {
    FetchOutcome outcome;
    outcome.kind = row.kind;
    outcome.message = row.message;
    outcome.file_failure = row.file_failure;
    outcome.fetched = 5;
    const DbDownloadResult result = DbDownloadResultOf(outcome, row.file);
    EXPECT_EQ(result.text, row.text);
    EXPECT_EQ(result.load, row.loads ? row.file : QString()) << row.text;
    EXPECT_EQ(result.loaded_text, row.loads ? row.text + " into " + row.file.toStdString() : "")
        << row.text;
  }
}

TEST(DbToken, TheTokenSetElseTheTokenFilesElseWhyNot) {
  TempFolder folder;
  std::string told;
  DbAccess access;
  access.token = "secret";
  access.token_file = folder.File("missing-token");
  EXPECT_EQ(DbToken(access, told), "secret");
  EXPECT_EQ(told, "");

  access.token.clear();
  EXPECT_EQ(DbToken(access, told), std::nullopt);
  EXPECT_EQ(told.rfind("Download from SatNOGS DB: no API token (SATNOGS_DB_TOKEN, or " +
                           access.token_file.string() + "): ",
                       0),
            0u)
      << told;

  access.token_file.clear();  // no place for a token file either
  EXPECT_EQ(DbToken(access, told), std::nullopt);
  EXPECT_EQ(told, "Download from SatNOGS DB: no API token (SATNOGS_DB_TOKEN)");
}

TEST(DbDownloadDialog, IsOnTheFileMenu) {
  WindowUnderTest t;
  const QAction* action = t.window.findChild<QAction*>("MnuDownloadDb");
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text(), "&Download from SatNOGS DB…");
}

// Frame n of the stand-in: mission counter n, heard at 2024-03-10 00:n:00 UTC by one station.
struct DbFrame {
  int n;
  std::string Hex() const { return samples::HexText(samples::TelemetryPayload(Frame(n))); }
  std::string Time() const {
    return samples::UtcText(1710028800000 + 60000LL * n).substr(0, 19);  // "YYYY-MM-DD HH:MM:SS"
  }
  std::string Json() const {
    std::string iso = Time();
    iso[10] = 'T';
    return R"({"norad_cat_id": 99999, "frame": ")" + Hex() + R"(", "timestamp": ")" + iso +
           R"(Z", "observer": "Station_1042-JO62", "observation_id": )" + std::to_string(n) + "}\n";
  }
  // As the export holds it.
  std::string Line() const {
    return Time() + "|" + Hex() + "|" + std::to_string(n) + "|Station_1042-JO62";
  }
};

// The whole road of File → "Download from SatNOGS DB…": the dialog filled in as a user does, the
// download from the stand-in with its progress dialog, the export written into the data folder
// and loaded.
class DbDownloadRoad : public ::testing::Test {
 protected:
  DbDownloadRoad() : standin({"--token", "secret", "--page-size", "2"}) {
    t.window.UseFileFolder(t.folder.Path());
    Access("secret");
  }

  void SetUp() override { ASSERT_TRUE(standin.Listening()) << standin.Failure(); }

  void Serve(const std::vector<int>& frames) const {
    std::string lines;
    for (const int n : frames) lines += DbFrame{n}.Json();
    standin.Serve(lines);
  }

  void Access(const std::string& token, const std::filesystem::path& token_file = {}) {
    DbAccess access;
    access.token = token;
    access.token_file = token_file;
    access.norad = 12345;  // the dialog's first guess, which the user overwrites
    access.db_url = standin.Url();
    t.window.UseDbAccess(access);
  }

  // Opens the dialog from the File menu, fills it in and accepts it once it shows.
  void Download() {
    bool filled = false;
    QTimer::singleShot(0, [&filled] {
      WaitFor([] { return QApplication::activeModalWidget() != nullptr; }, kPatienceMs);
      auto* dialog = qobject_cast<DbDownloadDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      auto* norad = dialog->findChild<QLineEdit*>("DbNorad");
      norad->selectAll();
      QTest::keyClicks(norad, "99999");
      dialog->findChild<QDateEdit*>("DbFrom")->setDate(QDate(2024, 3, 9));
      dialog->findChild<QDateEdit*>("DbTo")->setDate(QDate(2024, 3, 10));
      auto* buttons = dialog->findChild<QDialogButtonBox*>("DbButtons");
      QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
      filled = true;
    });
    t.Trigger("MnuDownloadDb");
    EXPECT_TRUE(filled) << "the dialog did not open";
    // The shown one: that of a download before may wait to be deleted.
    progress = nullptr;
    for (QProgressDialog* shown : t.window.findChildren<QProgressDialog*>("DbProgress")) {
      if (shown->isVisible()) progress = shown;
    }
    EXPECT_FALSE(progress.isNull()) << "no progress dialog shown";
  }

  // Waits until the download has ended and the export it wrote, if any, is loaded.
  void WaitForEnd() {
    EXPECT_TRUE(WaitFor([this] { return progress.isNull() || progress->isHidden(); }, kPatienceMs))
        << "the download did not end";
    t.WaitForLoad();
  }

  std::string Status() { return t.Find<QLineEdit>("Text4")->toolTip().toStdString(); }
  std::filesystem::path Export() const { return t.folder.Path() / "satnogs-99999.csv"; }
  // The export's lines, without their line ends (the window rewrites them to CR LF).
  std::vector<std::string> ExportLines() const {
    std::ifstream in(Export(), std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
  static std::vector<std::string> Lines(const std::vector<int>& frames) {
    std::vector<std::string> lines;
    for (const int n : frames) lines.push_back(DbFrame{n}.Line());
    return lines;
  }
  std::vector<int> Counters() {
    std::vector<int> counters;
    for (int n = 1; n <= t.state.records.Count(); ++n) {
      counters.push_back(static_cast<int>(t.state.records.Slot(n).values[1]));
    }
    return counters;
  }

  WindowUnderTest t;
  DbStandIn standin;
  QPointer<QProgressDialog> progress;
};

TEST_F(DbDownloadRoad, WritesTheExportAndLoadsItAndTheNextDownloadBringsItUpToDate) {
  Serve({1, 2, 3, 4, 5});
  Download();
  WaitForEnd();
  EXPECT_EQ(ExportLines(), Lines({5, 4, 3, 2, 1}));
  EXPECT_EQ(standin.Gets(), 3) << "five frames, two a page";
  EXPECT_EQ(Counters(), (std::vector<int>{1, 2, 3, 4, 5})) << "record 1 is the oldest frame";
  EXPECT_EQ(t.window.Hooks().CounterText(), "#1 / 5");
  EXPECT_EQ(t.state.input_paths, std::vector<std::filesystem::path>{Export()});
  EXPECT_EQ(Status(), "Download from SatNOGS DB: 5 frames fetched into " + Export().string())
      << "once the load has ended, the status line tells what the download did";

  // Two newer frames come; the next download asks only for what is newer than the export holds.
  Serve({6, 7});
  Download();
  WaitForEnd();
  EXPECT_EQ(ExportLines(), Lines({7, 6, 5, 4, 3, 2, 1}));
  // Two pages of frames 7, 6 and 5 (held already, left out), one of what is older than frame 1.
  EXPECT_EQ(standin.Gets(), 3 + 3);
  EXPECT_EQ(Counters(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(t.window.Hooks().CounterText(), "#1 / 7");
}

TEST_F(DbDownloadRoad, TakesTheTokenFromTheTokenFileWhenNoneIsSet) {
  Serve({1});
  const std::filesystem::path token_file = t.folder.Write("satnogs-db-token", "secret\n");
  ASSERT_EQ(::chmod(token_file.c_str(), 0600), 0);
  Access("", token_file);
  Download();
  WaitForEnd();
  EXPECT_EQ(ExportLines(), Lines({1}));
  EXPECT_EQ(t.window.Hooks().CounterText(), "#1 / 1");
}

TEST_F(DbDownloadRoad, CancelPartWayStopsTheDownloadAndKeepsWhatTheUserHad) {
  // The export of an earlier download, loaded.
  Serve({1, 2});
  Download();
  WaitForEnd();
  ASSERT_EQ(Counters(), (std::vector<int>{1, 2}));
  const std::string before = TempFolder::Read(Export().string());
  // The user has a capture open when the next download is cancelled.
  const std::string capture = t.Load({Frame(40), Frame(41)});

  // Four newer frames: the first page comes, the second is held until the user has cancelled.
  Serve({3, 4, 5, 6});
  standin.Control("queue=normal,hold");
  const int gets = standin.Gets();
  Download();
  ASSERT_FALSE(progress.isNull());
  EXPECT_EQ(QApplication::activeModalWidget(), progress.data()) << "the window waits for it";
  ASSERT_TRUE(
      WaitFor([this] { return progress->labelText().startsWith("1 pages, 2 frames, back to "); },
              kPatienceMs))
      << progress->labelText().toStdString();
  ASSERT_TRUE(WaitFor(
      [this] { return standin.Control("").find("\"held\": 1") != std::string::npos; }, kPatienceMs))
      << "the second page was not asked for";
  QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
  WaitForEnd();
  standin.Control("release");

  EXPECT_EQ(standin.Gets(), gets + 2) << "no page asked after the cancel";
  EXPECT_EQ(TempFolder::Read(Export().string()), before) << "the frames held stay as they were";
  EXPECT_EQ(Counters(), (std::vector<int>{40, 41})) << "the capture shown stays";
  EXPECT_EQ(t.state.input_paths, std::vector<std::filesystem::path>{capture});
  EXPECT_EQ(Status(), "Download from SatNOGS DB: cancelled; 2 frames fetched");
  // The newer frames that came would leave a gap in the export: they wait beside it.
  std::filesystem::path part = Export();
  part += ".part";
  EXPECT_EQ(TempFolder::Read(part.string()),
            DbFrame{6}.Line() + "\r\n" + DbFrame{5}.Line() + "\r\n");

  // The next download asks for the newer frames again and completes the export.
  Download();
  WaitForEnd();
  EXPECT_EQ(ExportLines(), Lines({6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(Counters(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(DbDownloadRoad, ARefusedTokenIsToldAndLoadsNothing) {
  Serve({1, 2});
  const std::string capture = t.Load({Frame(40), Frame(41)});
  Access("not-the-token");
  Download();
  WaitForEnd();
  EXPECT_EQ(Status(),
            "Download from SatNOGS DB: the token was refused (HTTP 401); 0 frames fetched");
  EXPECT_FALSE(std::filesystem::exists(Export()));
  EXPECT_EQ(Counters(), (std::vector<int>{40, 41}));
  EXPECT_EQ(t.state.input_paths, std::vector<std::filesystem::path>{capture});
}

}  // namespace
}  // namespace zavaz3::testing
