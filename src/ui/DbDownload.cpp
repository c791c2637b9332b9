// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DbDownload.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <chrono>

namespace zavaz3 {

namespace {

SysSeconds DayStart(QDate date) {
  return std::chrono::sys_days(std::chrono::year_month_day(
      std::chrono::year(date.year()), std::chrono::month(static_cast<unsigned>(date.month())),
      std::chrono::day(static_cast<unsigned>(date.day()))));
}

}  // namespace

DbDownloadDialog::DbDownloadDialog(std::optional<std::int64_t> norad, QDate today, QWidget* parent)
    : QDialog(parent) {
  setObjectName("DbDownloadDialog");
  setWindowTitle("Download from SatNOGS DB");
  auto* form = new QFormLayout(this);
  norad_ = new QLineEdit(norad ? QString::number(*norad) : QString());
  norad_->setObjectName("DbNorad");
  norad_->setValidator(new QIntValidator(1, 999999999, norad_));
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
  const auto check = [this, ok] { ok->setEnabled(Request().has_value()); };
  connect(norad_, &QLineEdit::textChanged, this, check);
  connect(from_, &QDateEdit::dateChanged, this, check);
  connect(to_, &QDateEdit::dateChanged, this, check);
  check();
}

std::optional<FetchRequest> DbDownloadDialog::Request() const {
  bool ok = false;
  const qlonglong norad = norad_->text().toLongLong(&ok);
  if (!ok || norad < 1 || from_->date() > to_->date()) return std::nullopt;
  FetchRequest request;
  request.norad = norad;
  request.since = DayStart(from_->date());
  request.until = DayStart(to_->date().addDays(1)) - std::chrono::seconds(1);
  return request;
}

std::filesystem::path DbExportPath(const std::filesystem::path& data_folder, std::int64_t norad) {
  return data_folder / ("satnogs-" + std::to_string(norad) + ".csv");
}

DbDownloadRun::DbDownloadRun(FetchRequest request, QWidget* window,
                             std::function<void(const FetchOutcome&)> done)
    : QObject(window), run_(std::move(request)), done_(std::move(done)) {
  progress_ = new QProgressDialog("Downloading from SatNOGS DB…", "Cancel", 0, 0, window);
  progress_->setObjectName("DbProgress");
  progress_->setWindowTitle("Download from SatNOGS DB");
  // Window-modal: a second download of the same export, or a load, cannot start meanwhile.
  progress_->setWindowModality(Qt::WindowModal);
  progress_->setMinimumDuration(0);
  progress_->setAutoClose(false);
  progress_->setAutoReset(false);
  connect(progress_, &QProgressDialog::canceled, &run_, &TelemetryFetchRun::Cancel);
  connect(&run_, &TelemetryFetchRun::Progressed, this,
          [this](int pages, qint64 frames, const QString& reached) {
            progress_->setLabelText(
                QString("%1 pages, %2 frames, back to %3").arg(pages).arg(frames).arg(reached));
          });
  connect(&run_, &TelemetryFetchRun::Told, this,
          [this](const QString& line) { progress_->setLabelText(line); });
  connect(&run_, &TelemetryFetchRun::Finished, this, [this](const FetchOutcome& outcome) {
    progress_->hide();
    progress_->deleteLater();
    done_(outcome);
    deleteLater();
  });
  progress_->show();
}

}  // namespace zavaz3
