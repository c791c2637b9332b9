// SPDX-License-Identifier: GPL-3.0-or-later
#include "webserver/WebServer.h"

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace zavaz3 {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The thread's name shows in top -H and in profiles.
void PriorityLower(const char* name) {
  PagePriorityTake();
#ifdef __linux__
  pthread_setname_np(pthread_self(), name);
#endif
}

// What every answer carries: the page loads only its own scripts, and no type is guessed.
constexpr std::pair<std::string_view, std::string_view> kCommonFields[] = {
    {"X-Content-Type-Options", "nosniff"},
    {"Content-Security-Policy",
     "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
     "frame-ancestors 'none'"},
    {"Referrer-Policy", "no-referrer"},
};

// The status line and the fields of an answer whose end is the end of the connection (an event
// stream, an answer written as it is made).
std::string StreamHead(int status, std::string_view content_type,
                       const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " ";
  head.append(http::obsolete_reason(static_cast<http::status>(status)));
  head.append("\r\nContent-Type: ").append(content_type).append("\r\n");
  for (const auto& [name, value] : kCommonFields) {
    head.append(name).append(": ").append(value).append("\r\n");
  }
  for (const auto& [name, value] : fields) {
    head.append(name).append(": ").append(value).append("\r\n");
  }
  return head.append("Cache-Control: no-store\r\nConnection: close\r\n\r\n");
}

}  // namespace

void PagePriorityTake() {
#ifdef __linux__
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
  const sched_param none{};
  pthread_setschedparam(pthread_self(), SCHED_IDLE, &none);
#endif
}

class WebServer::Impl {
 public:
  Impl(const WebRoutes& routes, LiveFeed& feed, WebServerLimits limits)
      : routes_(routes), feed_(feed), limits_(limits) {}
  ~Impl() { Stop(); }

  std::optional<std::string> Start(const std::string& address, int port);
  void Stop();
  std::string Url() const;
  int Port() const { return port_; }

  class Connection;
  class EventStream;
  class QueryAnswer;

 private:
  void Accept();
  void Refuse(tcp::socket socket);
  void EventsFlush();
  void QueryRun();

 public:
  const WebRoutes& routes_;
  LiveFeed& feed_;
  const WebServerLimits limits_;
  // Before the event loop: the connections that its handlers hold count themselves out when the
  // loop is destroyed with them. A query's answer may end on the query thread.
  std::atomic<int> connections_ = 0;
  int refusing_ = 0;
  std::atomic<bool> stopping_ = false;
  asio::io_context io_{1};
  tcp::acceptor acceptor_{io_};
  std::thread thread_;
  std::string address_;
  int port_ = 0;
  std::list<std::weak_ptr<EventStream>> streams_;
  static constexpr std::chrono::milliseconds kEventsEvery{5};
  asio::steady_timer events_timer_{io_};

  // The answers from the history, one at a time on their own thread.
  std::thread query_thread_;
  std::mutex query_mutex_;
  std::condition_variable query_wake_;
  std::deque<std::function<void()>> queries_;
  bool Enqueue(std::function<void()> query);
};

// An event stream: the events of the feed as they come, each client at its own pace, reading
// the events the feed keeps for all; a client that falls further behind than they reach is cut
// off (its browser reconnects and starts again from the newest).
class WebServer::Impl::EventStream : public std::enable_shared_from_this<EventStream> {
 public:
  static constexpr std::size_t kBatch = 256;  // events in one write

  EventStream(Impl& server, beast::tcp_stream stream)
      : server_(server), stream_(std::move(stream)), keep_alive_(server.io_) {
    ++server_.connections_;
  }
  ~EventStream() { --server_.connections_; }

  void Start(std::string head, std::optional<std::uint64_t> after) {
    pending_.push_back(std::make_shared<const std::string>(std::move(head) + "retry: 2000\n\n"));
    bool complete = false;
    if (after) server_.feed_.EventsAfter(*after, NowMs(), &complete, 0);
    if (after && complete) {
      last_ = *after;
    } else {
      auto [number, text] = server_.feed_.LatestEvent(NowMs());
      last_ = number;
      pending_.push_back(std::make_shared<const std::string>(std::move(text)));
    }
    ReadNext();
    KeepAliveWait();
    Pull();
  }

  // Takes the events after those it sent, when its last write is done. One that has fallen
  // behind the events kept is cut off at once, even while a write is under way, and what it had
  // yet to read is let go: its browser starts again from the newest the sooner.
  void Pull() {
    if (closed_) return;
    bool complete = false;
    const std::vector<LiveFeed::Event> events =
        server_.feed_.EventsAfter(last_, NowMs(), &complete, writing_ ? 0 : kBatch);
    if (!complete) {
      beast::error_code ignored;
      stream_.socket().set_option(asio::socket_base::linger(true, 0), ignored);
      Close();
      return;
    }
    if (writing_) return;
    for (const LiveFeed::Event& event : events) {
      pending_.push_back(event.text);
      last_ = event.number;
    }
    WriteNext();
  }

  bool Closed() const { return closed_; }

 private:
  void WriteNext() {
    if (writing_ || pending_.empty() || closed_) return;
    writing_ = true;
    writing_texts_.swap(pending_);
    pending_.clear();
    std::vector<asio::const_buffer> buffers;
    buffers.reserve(writing_texts_.size());
    for (const auto& text : writing_texts_) buffers.push_back(asio::buffer(*text));
    stream_.expires_after(server_.limits_.write_time);
    asio::async_write(stream_, buffers,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        self->writing_ = false;
                        self->writing_texts_.clear();
                        if (ec) {
                          self->Close();
                          return;
                        }
                        self->stream_.expires_never();
                        self->WriteNext();
                        self->Pull();
                      });
  }

  // Nothing is expected from the client; its end is seen at once.
  void ReadNext() {
    stream_.socket().async_read_some(
        asio::buffer(sink_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
          if (ec) {
            self->Close();
            return;
          }
          self->ReadNext();
        });
  }

  void KeepAliveWait() {
    keep_alive_.expires_after(server_.limits_.keep_alive);
    keep_alive_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec || self->closed_) return;
      static const auto kComment = std::make_shared<const std::string>(": keep-alive\n\n");
      if (!self->writing_ && self->pending_.empty()) {
        self->pending_.push_back(kComment);
        self->WriteNext();
      }
      self->KeepAliveWait();
    });
  }

  void Close() {
    if (closed_) return;
    closed_ = true;
    keep_alive_.cancel();
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  Impl& server_;
  beast::tcp_stream stream_;
  asio::steady_timer keep_alive_;
  std::vector<std::shared_ptr<const std::string>> pending_;
  std::vector<std::shared_ptr<const std::string>> writing_texts_;
  bool writing_ = false;
  bool closed_ = false;
  std::uint64_t last_ = 0;
  std::array<char, 512> sink_{};
};

// An answer made on the query thread and written as it is made; the thread waits while the
// client is far behind, and stops when the client is gone.
class WebServer::Impl::QueryAnswer : public WebStream,
                                     public std::enable_shared_from_this<QueryAnswer> {
 public:
  static constexpr std::size_t kAhead = 1 << 20;

  QueryAnswer(Impl& server, beast::tcp_stream stream, bool head_only,
              std::vector<std::pair<std::string, std::string>> fields)
      : server_(server),
        stream_(std::move(stream)),
        head_only_(head_only),
        fields_(std::move(fields)) {
    ++server_.connections_;
  }
  ~QueryAnswer() override { --server_.connections_; }

  void Begin(int status, std::string_view content_type) override {
    {
      const std::lock_guard lock(mutex_);
      if (begun_) return;
      begun_ = true;
      pending_ += StreamHead(status, content_type, fields_);
    }
    FlushPost();
  }

  bool Write(std::string_view bytes) override {
    if (head_only_) return false;
    {
      std::unique_lock lock(mutex_);
      while (pending_.size() > kAhead && !gone_ && !server_.stopping_) {
        room_.wait_for(lock, std::chrono::milliseconds(100));
      }
      if (gone_ || server_.stopping_) return false;
      pending_.append(bytes);
    }
    FlushPost();
    return true;
  }

  // The query has ended: what it wrote goes out, then the connection closes.
  void Finish() {
    {
      const std::lock_guard lock(mutex_);
      if (!begun_) pending_ += StreamHead(500, "text/plain", {});
      begun_ = true;
      finished_ = true;
    }
    FlushPost();
  }

 private:
  void FlushPost() {
    asio::post(server_.io_, [self = shared_from_this()] { self->Flush(); });
  }

  // On the event loop's thread.
  void Flush() {
    if (writing_) return;
    bool finished = false;
    {
      const std::lock_guard lock(mutex_);
      if (gone_) return;
      writing_buffer_.swap(pending_);
      pending_.clear();
      finished = finished_;
    }
    room_.notify_all();
    if (writing_buffer_.empty()) {
      if (finished) End();
      return;
    }
    writing_ = true;
    stream_.expires_after(server_.limits_.write_time);
    asio::async_write(stream_, asio::buffer(writing_buffer_),
                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        self->writing_ = false;
                        if (ec) {
                          self->Gone();
                          return;
                        }
                        self->Flush();
                      });
  }

  void Gone() {
    {
      const std::lock_guard lock(mutex_);
      gone_ = true;
    }
    room_.notify_all();
    stream_.close();
  }

  void End() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    Gone();
  }

  Impl& server_;
  beast::tcp_stream stream_;
  const bool head_only_;
  const std::vector<std::pair<std::string, std::string>> fields_;
  std::mutex mutex_;
  std::condition_variable room_;
  std::string pending_;  // under mutex_
  bool begun_ = false;
  bool finished_ = false;
  bool gone_ = false;
  std::string writing_buffer_;  // the event loop's
  bool writing_ = false;
};

// A connection that asks: request heads within the limits, one after the other, each answered
// before the next is read.
class WebServer::Impl::Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Impl& server, tcp::socket socket) : server_(server), stream_(std::move(socket)) {
    ++server_.connections_;
  }
  ~Connection() { --server_.connections_; }

  void Start() { ReadHead(); }

 private:
  void ReadHead() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_.limits_.header_bytes));
    stream_.expires_after(server_.limits_.request_time);
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->HeadRead(ec); });
  }

  void HeadRead(beast::error_code ec) {
    if (ec == http::error::header_limit) {
      // The parser takes the request line whole or not at all: without a target, it was the
      // line that did not end within the limit, a URL too long.
      const bool long_line = parser_->get().target().empty();
      Reply(WebError(long_line ? 414 : 431, long_line ? "URL too long" : "headers too long"), false,
            false);
      return;
    }
    if (ec) {
      // The client left, sent nothing in time (dropped), or sent no HTTP.
      if (ec != http::error::end_of_stream && ec != beast::error::timeout && buffer_.size() > 0) {
        Reply(WebError(400, "not an HTTP request"), false, false);
        return;
      }
      Close();
      return;
    }
    const auto& request = parser_->get();
    const bool head_only = request.method() == http::verb::head;
    // A request with a body is answered and the connection closed, its body unread.
    const bool body = request.chunked() ||
                      (request.has_content_length() && parser_->content_length().value_or(0) > 0);
    const bool keep_alive = request.keep_alive() && !body;
    if (request.target().size() > server_.limits_.target_bytes) {
      Reply(WebError(414, "URL too long"), false, false);
      return;
    }
    const auto last_event_id = request["Last-Event-ID"];
    const WebAnswer answer = server_.routes_.Answer(
        {std::string_view(request.method_string().data(), request.method_string().size()),
         std::string_view(request.target().data(), request.target().size()),
         std::string_view(last_event_id.data(), last_event_id.size())});
    switch (answer.kind) {
      case WebAnswer::Kind::Whole:
        Reply(answer, keep_alive, head_only);
        return;
      case WebAnswer::Kind::Events:
        Stream(answer, head_only);
        return;
      case WebAnswer::Kind::Later:
        Query(answer, head_only);
        return;
    }
  }

  void Reply(const WebAnswer& answer, bool keep_alive, bool head_only) {
    auto response = std::make_shared<http::response<http::string_body>>(
        static_cast<http::status>(answer.status), 11);
    response->set(http::field::content_type, answer.content_type);
    for (const auto& [name, value] : kCommonFields) response->set(name, value);
    for (const auto& [name, value] : answer.headers) response->set(name, value);
    response->keep_alive(keep_alive);
    response->content_length(answer.body.size());
    if (!head_only) response->body() = answer.body;
    stream_.expires_after(server_.limits_.write_time);
    http::async_write(
        stream_, *response,
        [self = shared_from_this(), response, keep_alive](beast::error_code ec, std::size_t) {
          if (ec || !keep_alive) {
            self->Close();
            return;
          }
          self->ReadHead();
        });
  }

  void Stream(const WebAnswer& answer, bool head_only) {
    std::string head = StreamHead(200, answer.content_type, {{"X-Accel-Buffering", "no"}});
    if (head_only) {
      auto text = std::make_shared<const std::string>(std::move(head));
      stream_.expires_after(server_.limits_.write_time);
      asio::async_write(
          stream_, asio::buffer(*text),
          [self = shared_from_this(), text](beast::error_code, std::size_t) { self->Close(); });
      return;
    }
    stream_.expires_never();
    auto events = std::make_shared<EventStream>(server_, std::move(stream_));
    server_.streams_.push_back(events);
    events->Start(std::move(head), answer.events_after);
  }

  void Query(const WebAnswer& answer, bool head_only) {
    stream_.expires_never();
    auto query =
        std::make_shared<QueryAnswer>(server_, std::move(stream_), head_only, answer.headers);
    const bool taken = server_.Enqueue([query, later = answer.later] {
      try {
        later(*query);
      } catch (const std::exception&) {
        // told as a 500 when nothing was begun; a begun answer ends short
      }
      query->Finish();
    });
    if (!taken) {
      query->Begin(503, "application/json");
      query->Write(R"({"error":"too many queries at once"})");
      query->Finish();
    }
  }

  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  Impl& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
};

std::optional<std::string> WebServer::Impl::Start(const std::string& address, int port) {
  beast::error_code ec;
  const asio::ip::address ip = asio::ip::make_address(address, ec);
  if (ec) return "'" + address + "' is not an IP address";
  const tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
  acceptor_.open(endpoint.protocol(), ec);
  if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    std::string where = ip.is_v6() ? "[" + address + "]" : address;
    return "cannot listen on " + where + ":" + std::to_string(port) + ": " + ec.message();
  }
  address_ = ip.is_v6() ? "[" + address + "]" : address;
  port_ = acceptor_.local_endpoint().port();
  feed_.WakeUse([this] { asio::post(io_, [this] { EventsFlush(); }); });
  Accept();
  thread_ = std::thread([this] {
    PriorityLower("zavaz3-page");
    io_.run();
  });
  query_thread_ = std::thread([this] {
    PriorityLower("zavaz3-query");
    QueryRun();
  });
  return std::nullopt;
}

void WebServer::Impl::Stop() {
  if (stopping_.exchange(true)) return;
  feed_.WakeUse(nullptr);
  io_.stop();
  query_wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (query_thread_.joinable()) query_thread_.join();
  streams_.clear();
}

std::string WebServer::Impl::Url() const {
  return "http://" + address_ + ":" + std::to_string(port_) + "/";
}

void WebServer::Impl::Accept() {
  acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted) return;
    if (!ec) {
      if (connections_ >= limits_.connections) {
        Refuse(std::move(socket));
      } else {
        std::make_shared<Connection>(*this, std::move(socket))->Start();
      }
    }
    Accept();
  });
}

// Past the limit of connections: a short 503, or nothing at all when many are being refused.
void WebServer::Impl::Refuse(tcp::socket socket) {
  if (refusing_ >= limits_.connections) return;  // the socket closes as it goes
  ++refusing_;
  static const std::string kBusy =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nRetry-After: 5\r\n"
      "Connection: close\r\n\r\n";
  auto stream = std::make_shared<beast::tcp_stream>(std::move(socket));
  stream->expires_after(std::chrono::seconds(2));
  asio::async_write(*stream, asio::buffer(kBusy), [this, stream](beast::error_code, std::size_t) {
    --refusing_;
    beast::error_code ignored;
    stream->socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream->close();
  });
}

// Woken by the first event after a quiet spell, the server reads again every kEventsEvery while
// events come, rather than being woken for each: a burst costs the receiving side one wake.
void WebServer::Impl::EventsFlush() {
  const std::uint64_t seen = feed_.LastNumber();
  for (auto it = streams_.begin(); it != streams_.end();) {
    const std::shared_ptr<EventStream> stream = it->lock();
    if (!stream || stream->Closed()) {
      it = streams_.erase(it);
      continue;
    }
    stream->Pull();
    ++it;
  }
  events_timer_.expires_after(kEventsEvery);
  events_timer_.async_wait([this, seen](beast::error_code ec) {
    if (!ec && !feed_.WakeDone(seen)) EventsFlush();
  });
}

bool WebServer::Impl::Enqueue(std::function<void()> query) {
  {
    const std::lock_guard lock(query_mutex_);
    if (static_cast<int>(queries_.size()) >= limits_.queries_waiting) return false;
    queries_.push_back(std::move(query));
  }
  query_wake_.notify_one();
  return true;
}

void WebServer::Impl::QueryRun() {
  for (;;) {
    std::function<void()> query;
    {
      std::unique_lock lock(query_mutex_);
      query_wake_.wait(lock, [this] { return stopping_ || !queries_.empty(); });
      if (stopping_) return;
      query = std::move(queries_.front());
      queries_.pop_front();
    }
    query();
  }
}

WebServer::WebServer(const WebRoutes& routes, LiveFeed& feed, WebServerLimits limits)
    : impl_(std::make_unique<Impl>(routes, feed, limits)) {}

WebServer::~WebServer() = default;

std::optional<std::string> WebServer::Start(const std::string& address, int port) {
  return impl_->Start(address, port);
}

std::string WebServer::Url() const {
  return impl_->Url();
}

int WebServer::Port() const {
  return impl_->Port();
}

void WebServer::Stop() {
  impl_->Stop();
}

}  // namespace zavaz3
