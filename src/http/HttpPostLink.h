// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "http/HttpExchange.h"

namespace zavaz3 {

// POST requests one at a time on one kept-alive HTTP/1.1 connection of its own, for large bodies
// sent in a row. The body goes to the socket whole from this thread: Qt's network access manager
// hands a body to its network thread 16 KiB at a time, each piece asked for through this thread's
// event loop, which made a batch of points take twice as long to send as with curl. A connection
// reused that the server closed before it answered is opened again once and the request sent again.
// HTTPS with the system's certificates and those of an extra CA file. No move is followed, no
// proxy used. The answers are read by Boost.Beast's HTTP parser.
class HttpPostLink : public QObject {
  Q_OBJECT

 public:
  using Headers = std::vector<std::pair<QByteArray, QByteArray>>;

  HttpPostLink(HttpLimits limits, std::string extra_ca_file, QObject* parent = nullptr);
  ~HttpPostLink() override;

  // Posts `body` to the URL with the header fields given (besides Host and Content-Length; a user
  // and password in the URL go as basic authentication unless an Authorization is given). The
  // answer, or why none came, comes by Answered; the caller waits for it before the next.
  void Post(const QUrl& url, const Headers& headers, const QByteArray& body);

 signals:
  void Answered(const zavaz3::HttpAnswer& answer);

 private:
  class AnswerParser;  // Beast's, kept out of the header
  const QSslConfiguration& Tls();
  void Connect();
  void Send();
  void Read();
  // The connection ended or failed while a request waited for its answer.
  void Lost(const std::string& why);
  void Fail(const std::string& why);
  void Finish();
  // Closes the connection without telling anyone.
  void Drop();

  HttpLimits limits_;
  std::string extra_ca_file_;
  std::optional<QSslConfiguration> tls_;
  QSslSocket socket_;
  bool https_ = false;
  QString host_;
  quint16 port_ = 0;
  QString origin_;        // scheme, host and port of the connection open
  QByteArray request_;    // the request under way, whole
  bool running_ = false;  // a request waits for its answer
  bool reused_ = false;   // the request went on a connection that answered one before
  bool resent_ = false;
  std::unique_ptr<AnswerParser> parser_;  // of the answer under way
  QByteArray in_;                         // what came of it that the parser has not taken
  bool answer_started_ = false;           // a byte of it came
  QTimer connect_timeout_;
  QTimer request_timeout_;
};

}  // namespace zavaz3
