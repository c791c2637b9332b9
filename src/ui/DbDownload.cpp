// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DbDownload.h"

#include <QDateEdit>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <chrono>

#include "system/TokenFile.h"
#include "ui/toolkit/TextCodec.h"

namespace zavaz3 {

namespace {

// The date is rebuilt field by field as a year_month_day and turned into sys_days, which is
// midnight of that date in the system clock's UTC.
SysSeconds DayStart(QDate date) {
  return std::chrono::sys_days(std::chrono::year_month_day(
      std::chrono::year(date.year()), std::chrono::month(static_cast<unsigned>(date.month())),
      std::chrono::day(static_cast<unsigned>(date.day()))));
}

constexpr std::string_view kDownloadTold = "Download from SatNOGS DB: ";

// The dialog's request with the token and the places filled in; nothing, with what the status
// line tells in `told`, when something is missing.
std::optional<FetchRequest> RequestCompleted(std::optional<FetchRequest> request,
                                             const DbAccess& access,
                                             const std::filesystem::path& data_folder,
                                             std::string& told) {
  // When there is no request, neither the token nor the file is looked at.
  if (!request) {
    told = std::string(kDownloadTold) + "no NORAD ID given";
    return std::nullopt;
  }
  // DbToken fills `told` itself when it finds no token.
  const std::optional<std::string> token = DbToken(access, told);
  if (!token) return std::nullopt;
  // Everything but the dialog's fields is filled here: the export goes to DbExportPath in the data
  // folder, and the DB URL and extra CA file come from access.
  request->token = *token;
  request->file = DbExportPath(data_folder, request->norad);
  request->db_url = access.db_url;
  request->extra_ca_file = access.extra_ca_file;
  return request;
}

}  // namespace

DbDownloadDialog::DbDownloadDialog(std::optional<std::int64_t> norad, QDate today, QWidget* parent)
    : QDialog(parent) {
  setObjectName("DbDownloadDialog");
  setWindowTitle("Download from SatNOGS DB");
  auto* form = new QFormLayout(this);
  // A known NORAD ID fills the field in advance; the validator keeps typed numbers within 1 to
  // 999999999.
  norad_ = new QLineEdit(norad ? QString::number(*norad) : QString());
  norad_->setObjectName("DbNorad");
  norad_->setValidator(new QIntValidator(1, 999999999, norad_));
  // The range starts a week before the given day and ends on it.
  from_ = new QDateEdit(today.addDays(-7));
  from_->setObjectName("DbFrom");
  to_ = new QDateEdit(today);
  to_->setObjectName("DbTo");
  for (QDateEdit* edit : {from_, to_}) {
    edit->setCalendarPopup(true);
    edit->setDisplayFormat("yyyy-MM-dd");
  }
  form->addRow("&NORAD ID:", norad_);
  // The DB keeps its times in UTC: so are the days asked.
  form->addRow("&From (UTC):", from_);
  form->addRow("&To (UTC):", to_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->setObjectName("DbButtons");
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // OK only for something to ask: a NORAD ID, and days that do not end before they start.
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  // check runs on each change of the three fields and once right away, so OK is enabled exactly
  // when Request() gives a request.
  const auto check = [this, ok] { ok->setEnabled(Request().has_value()); };
  connect(norad_, &QLineEdit::textChanged, this, check);
  connect(from_, &QDateEdit::dateChanged, this, check);
  connect(to_, &QDateEdit::dateChanged, this, check);
  check();
}

std::optional<FetchRequest> DbDownloadDialog::Request() const {
  bool ok = false;
  // toLongLong fails on an empty field, so that gives nothing, as does a From date after To.
  const qlonglong norad = norad_->text().toLongLong(&ok);
  if (!ok || norad < 1 || from_->date() > to_->date()) return std::nullopt;
  FetchRequest request;
  request.norad = norad;
  request.since = DayStart(from_->date());
  // until is the last second of the To day: the start of the next day less one second, so with
  // From and To on the same day, since is its 00:00:00 and until its 23:59:59.
  request.until = DayStart(to_->date().addDays(1)) - std::chrono::seconds(1);
  return request;
}

std::filesystem::path DbExportPath(const std::filesystem::path& data_folder, std::int64_t norad) {
  // NORAD ID 12345 gives satnogs-12345.csv in the data folder.
  return data_folder / ("satnogs-" + std::to_string(norad) + ".csv");
}

DbDownloadRun::DbDownloadRun(FetchRequest request, QWidget* window,
                             std::function<void(const FetchOutcome&)> done)
    : QObject(window), run_(std::move(request)), done_(std::move(done)) {
  // A range of 0 to 0 shows a busy indicator and no bar position; the label carries the counts.
  progress_ = new QProgressDialog("Downloading from SatNOGS DB…", "Cancel", 0, 0, window);
  progress_->setObjectName("DbProgress");
  progress_->setWindowTitle("Download from SatNOGS DB");
  // Window-modal: a second download of the same export, or a load, cannot start meanwhile.
  progress_->setWindowModality(Qt::WindowModal);
  // Shown at once, and neither closed nor reset by reaching a value: only Finished hides it.
  progress_->setMinimumDuration(0);
  progress_->setAutoClose(false);
  progress_->setAutoReset(false);
  // The Cancel button is passed on to the fetch run.
  connect(progress_, &QProgressDialog::canceled, &run_, &TelemetryFetchRun::Cancel);
  connect(&run_, &TelemetryFetchRun::Progressed, this,
          [this](int pages, qint64 frames, const QString& reached) {
            progress_->setLabelText(
                QString("%1 pages, %2 frames, back to %3").arg(pages).arg(frames).arg(reached));
          });
  connect(&run_, &TelemetryFetchRun::Told, this,
          [this](const QString& line) { progress_->setLabelText(line); });
  // On Finished the dialog is hidden, done_ gets the outcome, and then the dialog and this object
  // are deleted later, once control is back in the event loop.
  connect(&run_, &TelemetryFetchRun::Finished, this, [this](const FetchOutcome& outcome) {
    progress_->hide();
    progress_->deleteLater();
    done_(outcome);
    deleteLater();
  });
  progress_->show();
}

std::optional<std::string> DbToken(const DbAccess& access, std::string& told) {
  // A token given directly wins; the file is read only when there is none and a file is named.
  if (!access.token.empty()) return access.token;
  std::string why;
  std::optional<std::string> token;
  if (!access.token_file.empty()) token = TokenFileRead(access.token_file.string(), why);
  // With no file named, only the environment variable is given as the source; with one, its path
  // follows, and then TokenFileRead's reason when there is one.
  if (!token && access.token_file.empty()) {
    told = std::string(kDownloadTold) + "no API token (SATNOGS_DB_TOKEN)";
  } else if (!token) {
    told = std::string(kDownloadTold) + "no API token (SATNOGS_DB_TOKEN, or " +
           access.token_file.string() + (why.empty() ? ")" : "): " + why);
  }
  return token;
}

DbDownloadResult DbDownloadResultOf(const FetchOutcome& outcome, const QString& file) {
  DbDownloadResult result;
  result.text = kDownloadTold;
  // The message and the file failure each add a part ending in "; " only when set, so a run that
  // fetched 120 frames and has neither reads "Download from SatNOGS DB: 120 frames fetched".
  if (!outcome.message.empty()) result.text.append(outcome.message).append("; ");
  if (!outcome.file_failure.empty()) result.text.append(outcome.file_failure).append("; ");
  result.text.append(std::to_string(outcome.fetched)).append(" frames fetched");
  // The file is offered for loading when it exists after a run that was neither refused nor
  // cancelled, one that ended with a message included.
  if (QFileInfo::exists(file) && outcome.kind != FetchOutcome::Kind::Refused &&
      outcome.kind != FetchOutcome::Kind::Cancelled) {
    result.load = file;
    result.loaded_text = result.text + " into " + PathBytes(file);
  }
  return result;
}

void DbDownloadCommand(const DbAccess& access, const std::filesystem::path& data_folder,
                       QWidget* window, const std::function<void(const std::string&)>& tell,
                       std::function<void(const DbDownloadResult&)> done) {
  // The days asked are UTC days: "today" is today's UTC date.
  DbDownloadDialog dialog(access.norad, QDateTime::currentDateTimeUtc().date(), window);
  // exec shows the dialog modally; anything but OK ends the command without a word on the status
  // line.
  if (dialog.exec() != QDialog::Accepted) return;
  std::string told;
  const std::optional<FetchRequest> request =
      RequestCompleted(dialog.Request(), access, data_folder, told);
  if (!request) {
    tell(told);
    return;
  }
  // The path goes to Qt through UTF-16, so that names outside ASCII arrive as they are.
  const QString file = QString::fromStdU16String(request->file.u16string());
  // The run is parented to the window and deletes itself on Finished, so no pointer to it is kept
  // here.
  auto* run = new DbDownloadRun(*request, window,
                                [file, done = std::move(done)](const FetchOutcome& outcome) {
                                  done(DbDownloadResultOf(outcome, file));
                                });
  run->Start();
}

}  // namespace zavaz3
