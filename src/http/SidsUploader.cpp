// SPDX-License-Identifier: GPL-3.0-or-later
#include "http/SidsUploader.h"

#include <QUrl>

namespace zavaz3 {

// The base reads station.sids_url before station is moved into station_, because base classes are
// built before members. The form's fixed parts are made once, from station and version.
SidsUploader::SidsUploader(const std::filesystem::path& folder, StationSettings station,
                           std::string version, const std::string& extra_ca_file, QObject* parent)
    : QueueUploader(folder, kSidsQueueNames, kSidsSendRules, station.sids_url, extra_ca_file,
                    parent),
      station_(std::move(station)),
      version_(std::move(version)),
      form_(SidsFormPartsFor(station_, version_)) {}

// body_ is rewritten for each frame. The KISS timestamp is used when the frame carries one,
// otherwise the arrival time.
void SidsUploader::Add(const KissDataFrame& frame) {
  SidsFormWrite(body_, form_, {frame.payload, frame.kiss_timestamp.value_or(frame.arrival)});
  Queue().Add(body_);
}

QNetworkRequest SidsUploader::Request() const {
  QNetworkRequest request(QUrl(QString::fromStdString(station_.sids_url)));
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
  request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromStdString("zavaz3/" + version_));
  return request;
}

// For example, a 404 with reason "Not Found" gives the URL, then "answered 404 Not Found", then
// the note that the frames stay queued.
std::string SidsUploader::FaultWords(const HttpAnswer& answer) const {
  std::string told = station_.sids_url + " answered " + std::to_string(answer.status);
  if (!answer.reason.empty()) told.append(" ").append(answer.reason);
  return told.append("; the frames stay queued and are tried again after a pause");
}

}  // namespace zavaz3
