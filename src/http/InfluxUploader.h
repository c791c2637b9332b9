// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <filesystem>
#include <string>
#include <string_view>

#include "http/QueueUploader.h"

namespace zavaz3 {

// Posts the points of the records received to InfluxDB's write API beside reception
// (QueueUploader): one queue entry per record (InfluxRecordEntry), up to 5,000 lines a request.
class InfluxUploader : public QueueUploader {
  Q_OBJECT

 public:
  // url: the write API's, as the user gives it ("http://host:8086/write?db=zavaz3"). token: sent
  // as "Authorization: Token <token>" when not empty; never told. extra_ca_file: as for
  // QueueUploader.
  InfluxUploader(const std::filesystem::path& folder, std::string url, std::string token,
                 std::string version, const std::string& extra_ca_file = {},
                 QObject* parent = nullptr);

  // Adds a record's entry; it is written by the next Commit.
  void Add(std::string_view entry) { Queue().Add(entry); }
  // The URL as messages show it: without a user's name or password.
  std::string UrlShown() const;

 private:
  QNetworkRequest Request() const override;
  std::string FaultWords(const HttpAnswer& answer) const override;

  std::string token_;
  std::string version_;
};

}  // namespace zavaz3
