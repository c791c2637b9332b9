// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QDialog>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "http/TelemetryFetchRun.h"

class QDateEdit;
class QLineEdit;
class QProgressDialog;

namespace zavaz3 {

// Where the window's download takes its token and certificates from.
struct DbAccess {
  std::string token;                  // SATNOGS_DB_TOKEN; empty: not set
  std::filesystem::path token_file;   // owner-only, read when there is no token
  std::string extra_ca_file;          // SSL_CERT_FILE; empty: none
  std::optional<std::int64_t> norad;  // conf.ini's NORAD_ID: the first NORAD ID asked
  std::string db_url = std::string(kDefaultDbUrl);
};

// "Download from SatNOGS DB…": asks the NORAD ID and the days from and to.
class DbDownloadDialog : public QDialog {
  Q_OBJECT

 public:
  DbDownloadDialog(std::optional<std::int64_t> norad, QDate today, QWidget* parent = nullptr);

  // What was asked: the NORAD ID, from the start of the first day to the end of the last;
  // nothing when the NORAD ID is no whole number above 0 or the last day is before the first.
  // OK is enabled only when there is a request.
  std::optional<FetchRequest> Request() const;

 private:
  QLineEdit* norad_;
  QDateEdit* from_;
  QDateEdit* to_;
};

// The export of a satellite's download in the data folder: each download brings it up to date.
std::filesystem::path DbExportPath(const std::filesystem::path& data_folder, std::int64_t norad);

// Runs one download with a progress dialog (pages, frames, the time reached) and Cancel;
// `done` gets the outcome once it ended. Deletes itself then.
class DbDownloadRun : public QObject {
  Q_OBJECT

 public:
  DbDownloadRun(FetchRequest request, QWidget* window,
                std::function<void(const FetchOutcome&)> done);
  void Start() { run_.Start(); }

 private:
  TelemetryFetchRun run_;
  QProgressDialog* progress_;
  std::function<void(const FetchOutcome&)> done_;
};

}  // namespace zavaz3
