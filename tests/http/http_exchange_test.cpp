// SPDX-License-Identifier: GPL-3.0-or-later
#include "http/HttpExchange.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <memory>
#include <optional>

#include "support/QtWait.h"

namespace zavaz3 {
namespace {

using testing::RunPending;
using testing::WaitFor;

constexpr std::chrono::milliseconds kNoLimit{0};

// A server on loopback that takes one request and, when it has an answer, gives it once the
// request (its header and its body) has come whole.
class OneAnswerServer {
 public:
  explicit OneAnswerServer(std::optional<QByteArray> answer) : answer_(std::move(answer)) {
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      peer_.reset(server_.nextPendingConnection());
      QObject::connect(peer_.get(), &QTcpSocket::readyRead, [this] { Read(); });
    });
    server_.listen(QHostAddress::LocalHost);
  }

  QUrl Url() const {
    return QUrl("http://127.0.0.1:" + QString::number(server_.serverPort()) + "/x");
  }
  const QByteArray& Request() const { return request_; }

 private:
  void Read() {
    request_ += peer_->readAll();
    const qsizetype end = request_.indexOf("\r\n\r\n");
    if (end < 0 || !answer_) return;
    qsizetype length = 0;
    for (const QByteArray& line : request_.left(end).split('\n')) {
      if (line.toLower().startsWith("content-length:"))
        length = line.mid(15).trimmed().toLongLong();
    }
    if (request_.size() < end + 4 + length) return;
    peer_->write(*answer_);
    answer_.reset();
  }

  std::optional<QByteArray> answer_;
  QTcpServer server_;
  std::unique_ptr<QTcpSocket> peer_;
  QByteArray request_;
};

class HttpExchangeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "http_exchange_test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
  }

  // Runs one request to the URL and waits for its answer.
  std::optional<HttpAnswer> Exchange(HttpLimits limits, const QUrl& url, bool post = false) {
    HttpExchange http(limits, {});
    std::optional<HttpAnswer> got;
    QObject::connect(&http, &HttpExchange::Answered,
                     [&got](const HttpAnswer& answer) { got = answer; });
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
    if (post) {
      http.Post(request, "frame=C0FFEE");
    } else {
      http.Get(request);
    }
    EXPECT_TRUE(http.Running());
    EXPECT_TRUE(WaitFor([&got] { return got.has_value(); }));
    EXPECT_FALSE(http.Running());
    return got;
  }
};

// What callers judge an answer by comes through whole: the status and its reason, the headers
// that say when to come back and where to go next, and the body up to the limit asked for.
TEST_F(HttpExchangeTest, AnswerCarriesStatusHeadersAndKeptBody) {
  const QByteArray throttled =
      "HTTP/1.1 429 Too Many Requests\r\nRetry-After: 120\r\nLocation: https://elsewhere/\r\n"
      "Content-Length: 10\r\n\r\n0123456789";
  const QByteArray page =
      "HTTP/1.1 200 OK\r\nLink: <http://h/?cursor=2>; rel=\"next\"\r\nContent-Length: 10\r\n\r\n"
      "0123456789";
  struct Row {
    const char* name;
    QByteArray answer;
    std::optional<qint64> body_kept;
    HttpAnswer expected;
  };
  const Row rows[] = {
      {"429 with a body cut",
       throttled,
       4,
       {429, "", "Too Many Requests", "120", "", "https://elsewhere/", "0123"}},
      {"200 with a link, whole body",
       page,
       std::nullopt,
       {200, "", "OK", "", "<http://h/?cursor=2>; rel=\"next\"", "", "0123456789"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OneAnswerServer server(row.answer);
    const auto got =
        Exchange({kNoLimit, std::chrono::milliseconds(30000), row.body_kept}, server.Url(), true);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, row.expected.status);
    EXPECT_EQ(got->failure, row.expected.failure);
    EXPECT_EQ(got->reason, row.expected.reason);
    EXPECT_EQ(got->retry_after, row.expected.retry_after);
    EXPECT_EQ(got->link, row.expected.link);
    EXPECT_EQ(got->location, row.expected.location);
    EXPECT_EQ(got->body, row.expected.body);
    EXPECT_TRUE(server.Request().startsWith("POST /x HTTP/1.1\r\n"))
        << server.Request().toStdString();
    EXPECT_TRUE(server.Request().endsWith("\r\n\r\nframe=C0FFEE"));
  }
}

// No answer is status 0 with the reason: the limit of ours that ended the wait, or the network's.
TEST_F(HttpExchangeTest, NoAnswerGivesStatusZeroAndTheReason) {
  OneAnswerServer silent(std::nullopt);
  const auto timed_out =
      Exchange({kNoLimit, std::chrono::milliseconds(1000), std::nullopt}, silent.Url());
  ASSERT_TRUE(timed_out);
  EXPECT_EQ(timed_out->status, 0);
  EXPECT_EQ(timed_out->failure, "no answer within 1 s");

  QUrl closed;
  {
    OneAnswerServer gone(std::nullopt);
    closed = gone.Url();
  }
  const auto refused = Exchange({kNoLimit, std::chrono::milliseconds(30000), std::nullopt}, closed);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 0);
  EXPECT_NE(refused->failure.find("refused"), std::string::npos) << refused->failure;
}

// A request ended by its caller gives no answer.
TEST_F(HttpExchangeTest, CancelledRequestGivesNoAnswer) {
  OneAnswerServer server("HTTP/1.1 204 No Content\r\n\r\n");
  HttpExchange http({kNoLimit, std::chrono::milliseconds(30000), std::nullopt}, {});
  int answers = 0;
  QObject::connect(&http, &HttpExchange::Answered, [&answers](const HttpAnswer&) { ++answers; });
  http.Get(QNetworkRequest(server.Url()));
  http.Cancel();
  EXPECT_FALSE(http.Running());
  RunPending();
  EXPECT_EQ(answers, 0);
}

}  // namespace
}  // namespace zavaz3
