// SPDX-License-Identifier: GPL-3.0-or-later
#include "http/HttpPostLink.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <optional>
#include <string>
#include <vector>

#include "support/QtWait.h"
#include "support/ScriptedHttpServer.h"

namespace zavaz3 {
namespace {

using testing::ScriptedHttpServer;
using testing::WaitFor;

class HttpPostLinkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "http_post_link_test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
  }

  // Posts the body and waits for the answer.
  HttpAnswer Post(HttpPostLink& link, const std::string& url, const QByteArray& body,
                  const HttpPostLink::Headers& headers = {}) {
    std::optional<HttpAnswer> got;
    const auto connection = QObject::connect(&link, &HttpPostLink::Answered,
                                             [&got](const HttpAnswer& answer) { got = answer; });
    link.Post(QUrl(QString::fromStdString(url)), headers, body);
    EXPECT_TRUE(WaitFor([&got] { return got.has_value(); }, 30000));
    QObject::disconnect(connection);
    return got.value_or(HttpAnswer{});
  }

  HttpLimits limits_{std::chrono::milliseconds(10000), std::chrono::milliseconds(30000), 8};
};

// The body is read by its length, its chunks or up to the end of the connection; interim answers
// are passed over; what callers judge an answer by comes through.
TEST_F(HttpPostLinkTest, AnswersAreReadWhole) {
  const struct {
    const char* name;
    std::string answer;
    HttpAnswer expected;
  } cases[] = {
      {"length",
       ScriptedHttpServer::Answer("404 Not Found", "{\"error\":\"db\"}"),
       {404, "", "Not Found", "", "", "", "{\"error\""}},
      {"chunks",
       "HTTP/1.1 503 Service Unavailable\r\nTransfer-Encoding: chunked\r\nRetry-After: 7\r\n\r\n"
       "4;x=y\r\nbusy\r\n3\r\n!!!\r\n0\r\nTrailer: t\r\n\r\n",
       {503, "", "Service Unavailable", "7", "", "", "busy!!!"}},
      {"interim answer first",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 307 Temporary Redirect\r\nLocation: http://x/\r\n"
       "Content-Length: 0\r\n\r\n",
       {307, "", "Temporary Redirect", "", "", "http://x/", ""}},
      {"up to the end",
       "HTTP/1.0 400 Bad Request\r\n\r\nunable",
       {400, "", "Bad Request", "", "", "", "unable"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHttpServer server({ScriptedHttpServer::Closing(c.answer)});
    HttpPostLink link(limits_, {});
    const HttpAnswer got = Post(link, server.Origin() + "/write?db=zavaz3", "a=1 1\n");
    EXPECT_EQ(got.status, c.expected.status);
    EXPECT_EQ(got.failure, c.expected.failure);
    EXPECT_EQ(got.reason, c.expected.reason);
    EXPECT_EQ(got.retry_after, c.expected.retry_after);
    EXPECT_EQ(got.location, c.expected.location);
    EXPECT_EQ(got.body, c.expected.body);
    ASSERT_EQ(server.Requests().size(), 1U);
    EXPECT_EQ(server.Requests()[0].Line(), "POST /write?db=zavaz3 HTTP/1.1");
    EXPECT_EQ(server.Requests()[0].body, "a=1 1\n");
  }
}

// What is no HTTP answer, or one past the limits of its head, is a failure without a status.
TEST_F(HttpPostLinkTest, WhatIsNoAnswerIsAFailure) {
  const std::string answers[] = {
      "SSH-2.0-OpenSSH_9.2\r\n\r\n",
      "HTTP/1.1 204 No Content\r\nContent-Length: x\r\n\r\n",
      "HTTP/1.1 200 OK\r\nX: " + std::string(70 * 1024, 'a') + "\r\n\r\n",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
  };
  for (const std::string& answer : answers) {
    SCOPED_TRACE(answer.substr(0, 40));
    ScriptedHttpServer server({ScriptedHttpServer::Closing(answer)});
    HttpPostLink link(limits_, {});
    const HttpAnswer got = Post(link, server.Origin() + "/write", "a=1 1\n");
    EXPECT_EQ(got.status, 0);
    EXPECT_TRUE(got.failure.starts_with("the server's answer is not HTTP: ")) << got.failure;
  }
}

// Requests follow each other on one connection; one that a kept-alive connection closed
// unanswered goes once more on a new connection; on a new connection that is a failure.
TEST_F(HttpPostLinkTest, AClosedKeptAliveConnectionIsOpenedAgainOnce) {
  ScriptedHttpServer server(
      {ScriptedHttpServer::Answer("204 No Content"), std::string(ScriptedHttpServer::kClose)});
  HttpPostLink link(limits_, {});
  const std::string url = server.Origin() + "/write";
  EXPECT_EQ(Post(link, url, "first").status, 204);
  EXPECT_EQ(Post(link, url, "second").status, 204);
  EXPECT_EQ(Post(link, url, "third").status, 204);
  ASSERT_EQ(server.Requests().size(), 4U);
  EXPECT_EQ(server.Requests()[1].body, "second");
  EXPECT_EQ(server.Requests()[2].body, "second");
  EXPECT_EQ(server.Requests()[2].connection, 2);
  EXPECT_EQ(server.Requests()[3].connection, 2);

  ScriptedHttpServer closing({std::string(ScriptedHttpServer::kClose)});
  const HttpAnswer failed = Post(link, closing.Origin() + "/write", "x");
  EXPECT_EQ(failed.status, 0);
  EXPECT_EQ(failed.failure, "the server closed the connection before it answered");
  EXPECT_EQ(closing.Requests().size(), 1U);
}

// The header fields given are sent; a user and password in the URL are basic authentication
// where no Authorization is given.
TEST_F(HttpPostLinkTest, HeadersAndTheUrlsUser) {
  ScriptedHttpServer server;
  HttpPostLink link(limits_, {});
  const std::string with_user =
      "http://me:pw@127.0.0.1:" + server.Origin().substr(server.Origin().rfind(':') + 1) + "/w";
  Post(link, with_user, "x", {{"Content-Type", "text/plain"}});
  Post(link, with_user, "x", {{"Authorization", "Token t"}});
  ASSERT_EQ(server.Requests().size(), 2U);
  EXPECT_EQ(server.Requests()[0].Header("Content-Type"), "text/plain");
  EXPECT_EQ(server.Requests()[0].Header("Authorization"), "Basic bWU6cHc=");
  EXPECT_EQ(server.Requests()[0].Header("Host"),
            server.Origin().substr(std::string("http://").size()));
  EXPECT_EQ(server.Requests()[1].Header("Authorization"), "Token t");
}

}  // namespace
}  // namespace zavaz3
