// SPDX-License-Identifier: GPL-3.0-or-later
// Beast before Qt's headers, whose keywords ("emit", "signals") are macros.
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include "http/HttpPostLink.h"

#include <algorithm>

namespace zavaz3 {

namespace beast = boost::beast;
namespace http = boost::beast::http;

namespace {

// A head longer than this is no answer of a server we talk to, nor a body longer than this.
constexpr std::uint32_t kLongestHead = 64 * 1024;
// Both limits are set on every AnswerParser; an answer past either makes put report an error, and
// Read fails the request.
constexpr std::uint64_t kLongestBody = 16 * 1024 * 1024;

// Truncates toward zero: 1500 ms reads "1 s".
std::string Seconds(std::chrono::milliseconds limit) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s";
}

}  // namespace

// A fresh one is made for each request sent and after each interim answer, because a Beast
// response parser reads a single message.
class HttpPostLink::AnswerParser {
 public:
  AnswerParser() {
    parser.header_limit(kLongestHead);
    parser.body_limit(kLongestBody);
    parser.eager(true);  // the body in the same call as the head, where it came with it
  }
  http::response_parser<http::string_body> parser;
};

HttpPostLink::HttpPostLink(HttpLimits limits, std::string extra_ca_file, QObject* parent)
    : QObject(parent),
      limits_(limits),
      extra_ca_file_(std::move(extra_ca_file)),
      parser_(std::make_unique<AnswerParser>()) {
  connect_timeout_.setSingleShot(true);
  connect_timeout_.setInterval(limits_.connect);
  connect(&connect_timeout_, &QTimer::timeout, this,
          [this] { Fail("no connection within " + Seconds(limits_.connect)); });
  request_timeout_.setSingleShot(true);
  request_timeout_.setInterval(limits_.request);
  connect(&request_timeout_, &QTimer::timeout, this,
          [this] { Fail("no answer within " + Seconds(limits_.request)); });
  connect(&socket_, &QSslSocket::connected, this, [this] {
    // LowDelayOption turns off Nagle's delay so the request's small writes are not held back;
    // plain HTTP sends now, HTTPS waits for encrypted.
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (!https_) Send();
  });
  connect(&socket_, &QSslSocket::encrypted, this, [this] { Send(); });
  connect(&socket_, &QSslSocket::readyRead, this, [this] { Read(); });
  // Any close while a request waits goes to Lost, which may finish an answer ended by the close or
  // send once more on a new connection.
  connect(&socket_, &QSslSocket::disconnected, this,
          [this] { Lost("the server closed the connection before it answered"); });
  connect(&socket_, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
    // A remote close is left to the disconnected handler above, which calls Lost.
    if (e != QAbstractSocket::RemoteHostClosedError) Lost(socket_.errorString().toStdString());
  });
}

HttpPostLink::~HttpPostLink() = default;

const QSslConfiguration& HttpPostLink::Tls() {
  if (!tls_) {
    tls_ = QSslConfiguration::defaultConfiguration();
    if (!extra_ca_file_.empty()) tls_->addCaCertificates(QString::fromStdString(extra_ca_file_));
  }
  return *tls_;
}

void HttpPostLink::Post(const QUrl& url, const Headers& headers, const QByteArray& body) {
  https_ = url.scheme() == "https";
  host_ = url.host();
  port_ = static_cast<quint16>(url.port(https_ ? 443 : 80));
  // The port is always written out, so a URL with and one without port 80 share one connection.
  const QString origin = url.scheme() + "://" + host_ + ":" + QString::number(port_);

  QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
  if (target.isEmpty()) target = "/";
  if (url.hasQuery()) target += "?" + url.query(QUrl::FullyEncoded).toUtf8();
  QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
  // An IPv6 host is bracketed for the Host header, e.g. ::1 becomes [::1]; a port is added only
  // when the URL names one.
  if (host.contains(':')) host = "[" + host + "]";
  if (url.port() != -1) host += ":" + QByteArray::number(url.port());
  request_ = "POST " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
  bool authorized = false;
  for (const auto& [name, value] : headers) {
    request_ += name + ": " + value + "\r\n";
    authorized = authorized || name.compare("Authorization", Qt::CaseInsensitive) == 0;
  }
  if (!authorized && !url.userName().isEmpty()) {
    const QByteArray user = (url.userName() + ":" + url.password()).toUtf8();
    request_ += "Authorization: Basic " + user.toBase64() + "\r\n";
  }
  // Content-Length is sent even for an empty body, as 0.
  request_ += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
  request_ += body;

  running_ = true;
  resent_ = false;
  request_timeout_.start();
  // A connection counts as open only when connected and, for HTTPS, done with its handshake;
  // otherwise Connect drops it and opens a new one.
  const bool open =
      socket_.state() == QAbstractSocket::ConnectedState && (!https_ || socket_.isEncrypted());
  // Reuse needs the same origin; an open connection to another server is dropped by Connect.
  reused_ = open && origin == origin_;
  if (reused_) {
    Send();
  } else {
    origin_ = origin;
    Connect();
  }
}

void HttpPostLink::Connect() {
  // Post sets running_ before calling here, so Drop keeps the origin_ just stored.
  Drop();
  if (limits_.connect.count() > 0) connect_timeout_.start();
  if (https_) {
    socket_.setSslConfiguration(Tls());
    socket_.connectToHostEncrypted(host_, port_);
  } else {
    socket_.connectToHost(host_, port_);
  }
}

void HttpPostLink::Send() {
  connect_timeout_.stop();
  // Nothing is sent once no request waits, e.g. after Fail ended it.
  if (!running_) return;
  in_.clear();
  // A new parser and empty buffer for each send, so a request sent again after a lost connection
  // starts clean.
  parser_ = std::make_unique<AnswerParser>();
  answer_started_ = false;
  socket_.write(request_);
}

void HttpPostLink::Read() {
  if (!running_) {
    socket_.readAll();  // nothing is asked: whatever comes is dropped
    return;
  }
  in_ += socket_.readAll();
  // Lost sends the request again only while this is false: once a byte came, the server has taken
  // the request.
  answer_started_ = answer_started_ || !in_.isEmpty();
  while (!in_.isEmpty()) {
    http::response_parser<http::string_body>& parser = parser_->parser;
    beast::error_code error;
    const std::size_t used = parser.put(
        boost::asio::buffer(in_.constData(), static_cast<std::size_t>(in_.size())), error);
    // Only the bytes put took are removed; the rest stay for the next pass or the next read.
    in_.remove(0, static_cast<qsizetype>(used));
    if (error == http::error::need_more) return;  // the rest comes with the next read
    if (error) {
      Fail("the server's answer is not HTTP: " + error.message());
      return;
    }
    if (parser.is_done()) {
      if (parser.get().result_int() < 200) {  // an interim answer: the final one follows
        // The loop goes on with the bytes left, e.g. a 100 Continue and the final 200 that came in
        // the same read.
        parser_ = std::make_unique<AnswerParser>();
        continue;
      }
      Finish();
      return;
    }
    // put took nothing without asking for more: the bytes wait in in_ for the next readyRead.
    if (used == 0) return;
  }
}

void HttpPostLink::Lost(const std::string& why) {
  if (!running_) return;
  // need_eof holds for an answer with neither Content-Length nor chunked body, which only the
  // close ends.
  if (parser_->parser.is_header_done() && parser_->parser.need_eof()) {
    // An answer whose body ends with the connection.
    beast::error_code error;
    parser_->parser.put_eof(error);
    if (!error && parser_->parser.is_done()) {
      Finish();
      return;
    }
  }
  // A kept-alive connection the server had closed meanwhile: once more on a new one.
  if (reused_ && !resent_ && !answer_started_) {
    // resent_ allows one such retry per Post.
    resent_ = true;
    reused_ = false;
    Connect();
    return;
  }
  Fail(why);
}

void HttpPostLink::Fail(const std::string& why) {
  // Guarded by running_, so when a timeout and a socket error both come, only the first is
  // reported.
  if (!running_) return;
  running_ = false;
  connect_timeout_.stop();
  request_timeout_.stop();
  // With running_ already false, Drop also clears origin_, so the next Post opens a new
  // connection.
  Drop();
  HttpAnswer answer;
  answer.failure = why;
  emit Answered(answer);
}

void HttpPostLink::Finish() {
  running_ = false;
  connect_timeout_.stop();
  request_timeout_.stop();
  http::response<http::string_body> message = parser_->parser.release();
  HttpAnswer answer;
  answer.status = static_cast<int>(message.result_int());
  answer.reason = std::string(message.reason());
  answer.retry_after = std::string(message[http::field::retry_after]);
  answer.location = std::string(message[http::field::location]);
  answer.link = std::string(message[http::field::link]);
  answer.body = std::move(message.body());
  // std::cmp_greater compares the unsigned size with the signed qint64 without conversion
  // surprises; with body_kept 300, a 2000-byte body is cut to 300.
  if (limits_.body_kept && std::cmp_greater(answer.body.size(), *limits_.body_kept)) {
    answer.body.resize(static_cast<std::size_t>(*limits_.body_kept));
  }
  // Otherwise the connection and origin_ stay, and the next Post to the same origin reuses it.
  if (!message.keep_alive() || !in_.isEmpty()) Drop();  // bytes past the answer: no HTTP
  emit Answered(answer);
}

void HttpPostLink::Drop() {
  // Blocking the socket's signals keeps abort's disconnected and errorOccurred from reaching Lost.
  const QSignalBlocker quiet(socket_);
  socket_.abort();
  in_.clear();
  // origin_ is kept while a request runs, since Connect drops the old connection just after Post
  // stored the new origin.
  if (!running_) origin_.clear();
}

}  // namespace zavaz3
