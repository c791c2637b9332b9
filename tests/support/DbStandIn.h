// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/QtWait.h"
#include "support/TempFolder.h"

namespace zavaz3::testing {

// tools/satnogs-db-standin (ZAVAZ3_DB_STANDIN) on a port of the loopback that it picks itself,
// serving the frames it is given; the GETs it answers are logged in its state folder. Needs a
// QCoreApplication.
class DbStandIn {
 public:
  // Long enough for a loaded machine: each wait ends as soon as its condition holds.
  static constexpr int kPatienceMs = 60000;

  explicit DbStandIn(const std::vector<QString>& options) {
    QStringList arguments{"--state", QString::fromStdString(state_.Path().string()), "--port", "0"};
    for (const QString& option : options) arguments << option;
    process_.start(ZAVAZ3_DB_STANDIN, arguments);
    WaitFor([this] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; },
            kPatienceMs);
    port_ = process_.readLine().trimmed().toInt();
  }
  ~DbStandIn() {
    process_.kill();
    process_.waitForFinished();
  }
  DbStandIn(const DbStandIn&) = delete;
  DbStandIn& operator=(const DbStandIn&) = delete;

  bool Listening() const { return port_ > 0; }
  std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string Url() const { return Origin() + "/api/"; }
  std::string Failure() {
    return "the stand-in did not start (" + process_.errorString().toStdString() +
           "): " + process_.readAllStandardError().toStdString();
  }

  // Adds frames to serve: JSON objects with norad_cat_id, frame, timestamp and observer, each
  // ending its line.
  void Serve(const std::string& json_lines) const {
    std::ofstream(state_.Path() / "frames.jsonl", std::ios::app) << json_lines;
  }
  // The GETs of telemetry asked so far.
  int Gets() const {
    std::ifstream in(state_.Path() / "gets.log");
    return static_cast<int>(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
  }
  // Sends "/_control?QUERY" and gives the answer's body.
  std::string Control(const std::string& query) {
    QNetworkReply* reply = manager_.get(
        QNetworkRequest(QUrl(QString::fromStdString(Origin() + "/_control?" + query))));
    WaitFor([reply] { return reply->isFinished(); }, kPatienceMs);
    const std::string body = reply->readAll().toStdString();
    reply->deleteLater();
    return body;
  }

 private:
  TempFolder state_;
  QProcess process_;
  QNetworkAccessManager manager_;
  int port_ = 0;
};

}  // namespace zavaz3::testing
