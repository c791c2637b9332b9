// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zavaz3::testing {

// An HTTP server on loopback that answers each request, once it has come whole, with the next
// answer of its script, on the connection it came by (kept alive); past the script, with 204.
// An answer kClose closes the connection instead; one made by Closing() closes it after the
// answer. It keeps every request. Needs a QCoreApplication and an event loop that runs.
class ScriptedHttpServer {
 public:
  struct Request {
    std::string head;  // the request line and the headers
    std::string body;
    int connection = 0;  // the number of the connection it came by, from 1

    std::string Line() const { return head.substr(0, head.find("\r\n")); }
    // The value of a header, "" when it is missing.
    std::string Header(std::string_view name) const {
      std::string lower(name);
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::size_t at = head.find("\r\n");
      while (at != std::string::npos && at + 2 < head.size()) {
        const std::size_t end = head.find("\r\n", at + 2);
        const std::string line = head.substr(at + 2, end - at - 2);
        std::string key = line.substr(0, line.find(':'));
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (key == lower) {
          const std::size_t value = line.find_first_not_of(' ', key.size() + 1);
          return value == std::string::npos ? "" : line.substr(value);
        }
        at = end;
      }
      return "";
    }
  };

  static constexpr std::string_view kClose = "close";
  static std::string Closing(std::string answer) { return answer.append(kCloseAfter); }

  explicit ScriptedHttpServer(std::vector<std::string> answers = {})
      : answers_(answers.begin(), answers.end()) {
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        auto peer = std::make_unique<Peer>();
        peer->socket.reset(socket);
        peer->number = static_cast<int>(peers_.size()) + 1;
        Peer* p = peer.get();
        QObject::connect(socket, &QTcpSocket::readyRead, [this, p] { Read(*p); });
        peers_.push_back(std::move(peer));
      }
    });
    server_.listen(QHostAddress::LocalHost);
  }

  // An answer with the status line's text ("503 Service Unavailable"), headers (each ending in
  // "\r\n") and a body.
  static std::string Answer(const std::string& status, const std::string& body = "",
                            const std::string& headers = "") {
    return "HTTP/1.1 " + status + "\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }

  // Answers no request while hold() is true (it is asked again each millisecond).
  void HoldAnswersWhile(std::function<bool()> hold) {
    hold_ = std::move(hold);
    QObject::connect(&retry_, &QTimer::timeout, [this] {
      for (const auto& peer : peers_) Read(*peer);
    });
    retry_.start(1);
  }

  std::string Origin() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()); }
  const std::vector<Request>& Requests() const { return requests_; }
  int Connections() const { return static_cast<int>(peers_.size()); }

 private:
  struct Peer {
    std::unique_ptr<QTcpSocket> socket;
    int number = 0;
    QByteArray in;
  };

  void Read(Peer& peer) {
    peer.in += peer.socket->readAll();
    while (!(hold_ && hold_())) {
      const qsizetype end = peer.in.indexOf("\r\n\r\n");
      if (end < 0) return;
      Request request{peer.in.left(end + 2).toStdString(), {}, peer.number};
      const std::string length = request.Header("content-length");
      const qsizetype body = length.empty() ? 0 : std::stoll(length);
      if (peer.in.size() < end + 4 + body) return;
      request.body = peer.in.mid(end + 4, body).toStdString();
      peer.in.remove(0, end + 4 + body);
      requests_.push_back(std::move(request));
      std::string answer = Answer("204 No Content");
      if (!answers_.empty()) {
        answer = std::move(answers_.front());
        answers_.pop_front();
      }
      const bool answered = answer != kClose;
      const bool close = !answered || answer.ends_with(kCloseAfter);
      if (close && answered) answer.resize(answer.size() - kCloseAfter.size());
      if (answered) peer.socket->write(answer.data(), static_cast<qint64>(answer.size()));
      if (close) {
        peer.socket->disconnectFromHost();
        return;
      }
    }
  }

  static constexpr std::string_view kCloseAfter = "\x01close";

  std::deque<std::string> answers_;
  std::function<bool()> hold_;
  QTimer retry_;
  QTcpServer server_;
  std::vector<std::unique_ptr<Peer>> peers_;
  std::vector<Request> requests_;
};

}  // namespace zavaz3::testing
