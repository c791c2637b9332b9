// SPDX-License-Identifier: GPL-3.0-or-later
#include "http/HttpPostLink.h"

#include <algorithm>

namespace zavaz3 {

namespace {

// A head longer than this is no answer of a server we talk to.
constexpr qsizetype kLongestHead = 64 * 1024;

std::string Seconds(std::chrono::milliseconds limit) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s";
}

}  // namespace

HttpPostLink::HttpPostLink(HttpLimits limits, std::string extra_ca_file, QObject* parent)
    : QObject(parent), limits_(limits), extra_ca_file_(std::move(extra_ca_file)) {
  connect_timeout_.setSingleShot(true);
  connect_timeout_.setInterval(limits_.connect);
  connect(&connect_timeout_, &QTimer::timeout, this,
          [this] { Fail("no connection within " + Seconds(limits_.connect)); });
  request_timeout_.setSingleShot(true);
  request_timeout_.setInterval(limits_.request);
  connect(&request_timeout_, &QTimer::timeout, this,
          [this] { Fail("no answer within " + Seconds(limits_.request)); });
  connect(&socket_, &QSslSocket::connected, this, [this] {
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (!https_) Send();
  });
  connect(&socket_, &QSslSocket::encrypted, this, [this] { Send(); });
  connect(&socket_, &QSslSocket::readyRead, this, [this] { Read(); });
  connect(&socket_, &QSslSocket::disconnected, this,
          [this] { Lost("the server closed the connection before it answered"); });
  connect(&socket_, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
    if (e != QAbstractSocket::RemoteHostClosedError) Lost(socket_.errorString().toStdString());
  });
}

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
  const QString origin = url.scheme() + "://" + host_ + ":" + QString::number(port_);

  QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
  if (target.isEmpty()) target = "/";
  if (url.hasQuery()) target += "?" + url.query(QUrl::FullyEncoded).toUtf8();
  QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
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
  request_ += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
  request_ += body;

  running_ = true;
  resent_ = false;
  request_timeout_.start();
  const bool open =
      socket_.state() == QAbstractSocket::ConnectedState && (!https_ || socket_.isEncrypted());
  reused_ = open && origin == origin_;
  if (reused_) {
    Send();
  } else {
    origin_ = origin;
    Connect();
  }
}

void HttpPostLink::Connect() {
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
  if (!running_) return;
  in_.clear();
  head_read_ = false;
  answer_ = {};
  socket_.write(request_);
}

void HttpPostLink::Read() {
  if (!running_) {
    socket_.readAll();  // nothing is asked: whatever comes is dropped
    return;
  }
  in_ += socket_.readAll();
  switch (AnswerParse()) {
    case Parse::Incomplete:
      return;
    case Parse::Complete:
      Finish();
      return;
    case Parse::Bad:
      Fail("the server's answer is not HTTP");
      return;
  }
}

HttpPostLink::Parse HttpPostLink::AnswerParse() {
  while (!head_read_) {
    const Parse head = HeadParse();
    if (head != Parse::Complete) return head;
  }
  if (chunked_) return ChunksParse();
  if (!length_) return Parse::Incomplete;  // the body ends with the connection
  if (in_.size() < *length_) return Parse::Incomplete;
  answer_.body = in_.left(*length_).toStdString();
  in_.remove(0, *length_);
  return Parse::Complete;
}

HttpPostLink::Parse HttpPostLink::HeadParse() {
  const qsizetype end = in_.indexOf("\r\n\r\n");
  if (end < 0) return in_.size() > kLongestHead ? Parse::Bad : Parse::Incomplete;
  const QList<QByteArray> lines = in_.left(end).split('\n');
  in_.remove(0, end + 4);
  const QByteArray status_line = lines.front().trimmed();
  const QList<QByteArray> words = status_line.split(' ');
  bool number = false;
  const int status = words.size() >= 2 ? words[1].toInt(&number) : 0;
  if (!status_line.startsWith("HTTP/1.") || !number || status < 100 || status > 999) {
    return Parse::Bad;
  }
  if (status < 200) return Parse::Complete;  // an interim answer: the final one follows
  answer_ = {};
  answer_.status = status;
  const qsizetype reason = status_line.indexOf(' ', status_line.indexOf(' ') + 1);
  if (reason > 0) answer_.reason = status_line.mid(reason + 1).toStdString();
  keep_alive_ = status_line.startsWith("HTTP/1.1");
  chunked_ = false;
  length_.reset();
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    if (colon < 0) continue;
    const QByteArray name = lines[i].left(colon).trimmed().toLower();
    const QByteArray value = lines[i].mid(colon + 1).trimmed();
    if (name == "content-length") length_ = std::max<qint64>(value.toLongLong(), 0);
    if (name == "transfer-encoding") chunked_ = value.toLower().contains("chunked");
    if (name == "connection") keep_alive_ = value.toLower() != "close";
    if (name == "retry-after") answer_.retry_after = value.toStdString();
    if (name == "location") answer_.location = value.toStdString();
    if (name == "link") answer_.link = value.toStdString();
  }
  if (status == 204 || status == 304) length_ = 0;
  head_read_ = true;
  return Parse::Complete;
}

HttpPostLink::Parse HttpPostLink::ChunksParse() {
  QByteArray body;
  qsizetype at = 0;
  for (;;) {
    const qsizetype line_end = in_.indexOf("\r\n", at);
    if (line_end < 0) return Parse::Incomplete;
    QByteArray size_text = in_.mid(at, line_end - at);
    if (const qsizetype semicolon = size_text.indexOf(';'); semicolon >= 0) {
      size_text.truncate(semicolon);
    }
    bool number = false;
    const qint64 size = size_text.trimmed().toLongLong(&number, 16);
    if (!number || size < 0) return Parse::Bad;
    at = line_end + 2;
    if (size == 0) {
      // Trailer lines up to an empty one.
      const qsizetype trailers_end =
          in_.mid(at, 2) == "\r\n" ? at + 2 : in_.indexOf("\r\n\r\n", at) + 4;
      if (trailers_end < at + 2) return Parse::Incomplete;
      in_.remove(0, trailers_end);
      answer_.body = body.toStdString();
      return Parse::Complete;
    }
    if (in_.size() < at + size + 2) return Parse::Incomplete;
    body += in_.mid(at, size);
    at += size + 2;
  }
}

void HttpPostLink::Lost(const std::string& why) {
  if (!running_) return;
  if (head_read_ && !length_ && !chunked_) {  // the body ended with the connection
    answer_.body = in_.toStdString();
    keep_alive_ = false;
    Finish();
    return;
  }
  // A kept-alive connection the server had closed meanwhile: once more on a new one.
  if (reused_ && !resent_ && !head_read_ && in_.isEmpty()) {
    resent_ = true;
    reused_ = false;
    Connect();
    return;
  }
  Fail(why);
}

void HttpPostLink::Fail(const std::string& why) {
  if (!running_) return;
  running_ = false;
  connect_timeout_.stop();
  request_timeout_.stop();
  Drop();
  HttpAnswer answer;
  answer.failure = why;
  emit Answered(answer);
}

void HttpPostLink::Finish() {
  running_ = false;
  connect_timeout_.stop();
  request_timeout_.stop();
  if (!keep_alive_) Drop();
  if (limits_.body_kept && std::cmp_greater(answer_.body.size(), *limits_.body_kept)) {
    answer_.body.resize(static_cast<std::size_t>(*limits_.body_kept));
  }
  emit Answered(answer_);
}

void HttpPostLink::Drop() {
  const QSignalBlocker quiet(socket_);
  socket_.abort();
  in_.clear();
  if (!running_) origin_.clear();
}

}  // namespace zavaz3
