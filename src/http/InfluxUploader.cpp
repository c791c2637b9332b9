// SPDX-License-Identifier: GPL-3.0-or-later
#include "http/InfluxUploader.h"

#include <QUrl>
#include <QUrlQuery>

#include "influx/InfluxQueue.h"

namespace zavaz3 {

namespace {

// Passed to AnswerOneLine as the most of the answer's body told in FaultWords.
constexpr std::size_t kAnswerTold = 300;  // bytes of an answer told

}  // namespace

InfluxUploader::InfluxUploader(const std::filesystem::path& folder, std::string url,
                               std::string token, std::string version,
                               const std::string& extra_ca_file, QObject* parent)
    : QueueUploader(folder, kInfluxQueueNames, kInfluxSendRules, std::move(url), extra_ca_file,
                    parent),
      token_(std::move(token)),
      version_(std::move(version)) {}

// Built again on each call from Url(); the Authorization header goes only when a token was given,
// in the Token scheme.
QNetworkRequest InfluxUploader::Request() const {
  QNetworkRequest request(QUrl(QString::fromStdString(Url())));
  request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain; charset=utf-8");
  request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromStdString("zavaz3/" + version_));
  if (!token_.empty()) {
    request.setRawHeader("Authorization", QByteArray("Token ") + QByteArray::fromStdString(token_));
  }
  return request;
}

// The write API of InfluxDB 1.x takes a user and a password in the query ("u", "p") too.
std::string InfluxUploader::UrlShown() const {
  QUrl url(QString::fromStdString(Url()));
  url = url.adjusted(QUrl::RemoveUserInfo);
  QUrlQuery query(url);
  // The query is rewritten only when p is in it, so other URLs keep their query as written.
  if (query.hasQueryItem("p")) {
    query.removeAllQueryItems("p");
    url.setQuery(query);
  }
  return url.toString().toStdString();
}

std::string InfluxUploader::FaultWords(const HttpAnswer& answer) const {
  // A 401 with reason Unauthorized and a body gives "<url> answered 401 Unauthorized: <body>" and
  // the closing words below.
  std::string told = UrlShown() + " answered " + std::to_string(answer.status);
  if (!answer.reason.empty()) told.append(" ").append(answer.reason);
  std::string body = AnswerOneLine(answer.body, kAnswerTold);
  while (!body.empty() && body.back() == ' ') body.pop_back();  // its closing newline
  if (!body.empty()) told.append(": ").append(body);
  return told.append("; the records stay queued and are tried again after a pause");
}

}  // namespace zavaz3
