// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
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

// The token of a download: SATNOGS_DB_TOKEN, else the token file's; nothing, with what the
// status line tells in `told`, when there is none.
std::optional<std::string> DbToken(const DbAccess& access, std::string& told);

// What a finished download tells, and the export to load when there is one.
struct DbDownloadResult {
  std::string text;         // "Download from SatNOGS DB: …; N frames fetched"
  QString load;             // the export, to be loaded; empty: nothing to load
  std::string loaded_text;  // told once the export's load has ended: the text and the export
};

// A download the user cancelled or that was refused leaves the records shown as they are;
// otherwise the export `file`, where there is one, is loaded.
DbDownloadResult DbDownloadResultOf(const FetchOutcome& outcome, const QString& file);

// File → "Download from SatNOGS DB…" up to its end: asks the satellite and the days, takes the
// token and downloads them with a progress dialog into the satellite's export in the data
// folder. What ends it before the download is told through `tell`; `done` gets the result once
// the download ended.
void DbDownloadCommand(const DbAccess& access, const std::filesystem::path& data_folder,
                       QWidget* window, const std::function<void(const std::string&)>& tell,
                       std::function<void(const DbDownloadResult&)> done);

}  // namespace zavaz3
