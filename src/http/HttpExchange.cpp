// SPDX-License-Identifier: GPL-3.0-or-later
#include "http/HttpExchange.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <utility>

namespace zavaz3 {

namespace {

// Truncates toward zero: 1500 ms reads "1 s", and a limit under a second reads "0 s".
std::string Seconds(std::chrono::milliseconds limit) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s";
}

}  // namespace

HttpExchange::HttpExchange(HttpLimits limits, std::string extra_ca_file, QObject* parent)
    : QObject(parent), limits_(limits), extra_ca_file_(std::move(extra_ca_file)) {
  // Both timers are single-shot and armed by Started for each request; when one fires, Abort ends
  // the reply with a reason that Finished then reports.
  connect_timeout_.setSingleShot(true);
  connect_timeout_.setInterval(limits_.connect);
  connect(&connect_timeout_, &QTimer::timeout, this,
          [this] { Abort("no connection within " + Seconds(limits_.connect)); });
  request_timeout_.setSingleShot(true);
  request_timeout_.setInterval(limits_.request);
  connect(&request_timeout_, &QTimer::timeout, this,
          [this] { Abort("no answer within " + Seconds(limits_.request)); });
}

HttpExchange::~HttpExchange() {
  // Disconnecting first keeps the finished that abort emits from reaching Finished and emitting
  // Answered from an object being destroyed.
  if (reply_) {
    reply_->disconnect(this);
    reply_->abort();
  }
}

const QSslConfiguration& HttpExchange::Tls() {
  // Built on first need and kept, so each later HTTPS request and ConnectAhead use the same
  // configuration.
  if (!tls_) {
    tls_ = QSslConfiguration::defaultConfiguration();
    if (!extra_ca_file_.empty()) tls_->addCaCertificates(QString::fromStdString(extra_ca_file_));
  }
  return *tls_;
}

void HttpExchange::ConnectAhead(const QUrl& url) {
  if (url.scheme() == "https") {
    manager_.connectToHostEncrypted(url.host(), static_cast<quint16>(url.port(443)), Tls());
  } else {
    manager_.connectToHost(url.host(), static_cast<quint16>(url.port(80)));
  }
}

void HttpExchange::Prepare(QNetworkRequest& request) {
  if (request.url().scheme() == "https") request.setSslConfiguration(Tls());
  // Cleared for each request, so a timeout of the one before cannot mark this one failed.
  abort_reason_.clear();
}

void HttpExchange::Get(QNetworkRequest request) {
  Prepare(request);
  reply_ = manager_.get(request);
  Started();
}

void HttpExchange::Post(QNetworkRequest request, const QByteArray& body) {
  Prepare(request);
  reply_ = manager_.post(request, body);
  Started();
}

void HttpExchange::Started() {
  connect(reply_, &QNetworkReply::finished, this, [this] { Finished(); });
  // The connect timer runs only with a positive limit and stops once requestSent fires, so it
  // bounds only the time until the request leaves; the request timer bounds the whole exchange.
  if (limits_.connect.count() > 0) {
    connect(reply_, &QNetworkReply::requestSent, this, [this] { connect_timeout_.stop(); });
    connect_timeout_.start();
  }
  request_timeout_.start();
}

void HttpExchange::Cancel() {
  connect_timeout_.stop();
  request_timeout_.stop();
  if (!reply_) return;
  // Unlike Abort, the reply is disconnected before it is aborted, so Finished never runs for it
  // and no Answered is emitted.
  reply_->disconnect(this);
  reply_->abort();
  reply_->deleteLater();
  reply_ = nullptr;
}

void HttpExchange::Abort(const std::string& why) {
  if (!reply_) return;
  // Set before the abort so that Finished reports this reason with a status of 0.
  abort_reason_ = why;
  reply_->abort();  // finished follows
}

void HttpExchange::Finished() {
  connect_timeout_.stop();
  request_timeout_.stop();
  QNetworkReply* reply = reply_;
  // Cleared before Answered is emitted, so Running is false and a handler of Answered may start
  // the next request.
  reply_ = nullptr;
  if (reply == nullptr) return;
  reply->deleteLater();
  HttpAnswer answer;
  answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // A status of 0 means no HTTP answer came; an abort of ours counts as none even if a status had
  // come, and its reason replaces Qt's errorString.
  if (answer.status == 0 || !abort_reason_.empty()) {
    answer.status = 0;
    answer.failure = abort_reason_.empty() ? reply->errorString().toStdString() : abort_reason_;
  }
  answer.reason =
      reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toStdString();
  answer.retry_after = reply->rawHeader("Retry-After").toStdString();
  answer.link = reply->rawHeader("Link").toStdString();
  answer.location = reply->rawHeader("Location").toStdString();
  // With body_kept set only that many bytes are read, e.g. 300 of a 2000-byte body.
  answer.body =
      (limits_.body_kept ? reply->read(*limits_.body_kept) : reply->readAll()).toStdString();
  emit Answered(answer);
}

}  // namespace zavaz3
