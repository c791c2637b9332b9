// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <chrono>
#include <optional>
#include <string>

class QNetworkReply;
class QNetworkRequest;
class QUrl;

namespace zavaz3 {

// What came back from one request: the status and the headers the callers read, or why nothing
// came.
struct HttpAnswer {
  int status = 0;           // the HTTP status; 0: none came
  std::string failure;      // why none came (refused, timed out, ...); empty when one came
  std::string reason;       // the status's reason phrase ("Not Found")
  std::string retry_after;  // the Retry-After header
  std::string link;         // the Link header
  std::string location;     // the Location header of a move that was not followed
  std::string body;         // at most HttpLimits::body_kept bytes of it
};

// How long a request may take, and how much of an answer is kept.
struct HttpLimits {
  std::chrono::milliseconds connect{0};  // until the request is sent; 0: no limit of its own
  std::chrono::milliseconds request{30000};
  std::optional<qint64> body_kept;  // none: the whole body
};

// One HTTP request at a time on one kept-alive connection, HTTPS with the system's certificates
// and those of an extra CA file. The answer, or the reason none came, comes by Answered; the
// callers build the request (its URL and headers) and judge the answer.
class HttpExchange : public QObject {
  Q_OBJECT

 public:
  // extra_ca_file: certificates (PEM) trusted besides the system's, as OpenSSL's SSL_CERT_FILE
  // names them; empty: none.
  HttpExchange(HttpLimits limits, std::string extra_ca_file, QObject* parent = nullptr);
  // A request under way is ended without an answer.
  ~HttpExchange() override;

  // Opens the connection to the URL's server ahead of the first request: the network stack's
  // first use costs a good part of a second.
  void ConnectAhead(const QUrl& url);
  // Starts a request; the caller waits for Answered before the next.
  void Get(QNetworkRequest request);
  void Post(QNetworkRequest request, const QByteArray& body);
  // Ends the request under way; no answer comes for it.
  void Cancel();
  bool Running() const { return !reply_.isNull(); }

 signals:
  void Answered(const zavaz3::HttpAnswer& answer);

 private:
  // Certificates are read only for a server that needs them: reading them takes a while.
  const QSslConfiguration& Tls();
  void Prepare(QNetworkRequest& request);
  void Started();
  void Abort(const std::string& why);
  void Finished();

  HttpLimits limits_;
  std::string extra_ca_file_;
  std::optional<QSslConfiguration> tls_;
  QNetworkAccessManager manager_;
  QPointer<QNetworkReply> reply_;
  std::string abort_reason_;  // set when a timeout of ours ended the request
  QTimer connect_timeout_;
  QTimer request_timeout_;
};

}  // namespace zavaz3
