// SPDX-License-Identifier: GPL-3.0-or-later
#include "webserver/WebServer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zavaz3 {
namespace {

// A client socket on loopback, closed when it goes.
class Client {
 public:
  // The connect result is kept rather than asserted, so each test checks Connected() itself. A
  // positive receive_buffer shrinks the kernel's receive buffer before connecting, so a client
  // that never reads fills up after a few kilobytes.
  explicit Client(int port, int receive_buffer = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receive_buffer > 0) {
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Client() { ::close(fd_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool Connected() const { return connected_; }
  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      // MSG_NOSIGNAL turns a send to a peer that has closed into an error return instead of a
      // SIGPIPE that would end the test process. A partial send is resumed from where it stopped.
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      // Returning false on error lets the slow-sender test stop once the server has dropped it.
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }
  // What one read gives: nothing when nothing came within `wait`; `closed` tells whether the
  // server closed.
  std::string Read(std::chrono::milliseconds wait, bool* closed = nullptr) {
    if (closed != nullptr) *closed = false;
    pollfd p{fd_, POLLIN, 0};
    // A timeout and a poll error both give an empty string, the same as "nothing came".
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return {};
    char buffer[65536];
    // recv gives 0 on an orderly close and a negative value on a reset; both count as closed.
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      if (closed != nullptr) *closed = true;
      return {};
    }
    return std::string(buffer, static_cast<std::size_t>(n));
  }
  // Reads until `text` has come (true) or nothing more comes within `wait`.
  bool ReadUntil(std::string& got, std::string_view text,
                 std::chrono::milliseconds wait = std::chrono::seconds(20)) {
    std::size_t from = 0;  // where the text may begin in what is still to be searched
    while (got.find(text, from) == std::string::npos) {
      // A match may straddle two reads, so the next search starts text.size() bytes before the
      // end. For example, with "\r\n" and 10 bytes read so far, the search resumes at offset 8
      // instead of rescanning everything.
      from = got.size() > text.size() ? got.size() - text.size() : 0;
      const std::string more = Read(wait);
      // An empty read means a timeout or a close, and either ends the wait with false.
      if (more.empty()) return false;
      got += more;
    }
    return true;
  }
  // Whether the server reset the connection within `wait`, whatever the client did not read.
  bool Dropped(std::chrono::milliseconds wait) {
    // POLLERR and POLLHUP are reported even when not asked for. Leaving POLLIN out means unread
    // data does not wake the poll; only a reset or hang-up does.
    pollfd p{fd_, POLLERR | POLLHUP, 0};
    return ::poll(&p, 1, static_cast<int>(wait.count())) == 1 &&
           (p.revents & (POLLERR | POLLHUP)) != 0;
  }
  // The status of the first answer, 0 when none came before the connection ended.
  int Status() {
    std::string answer;
    // The result is ignored: a short or missing first line simply yields 0 below.
    ReadUntil(answer, "\r\n", std::chrono::seconds(10));
    // "HTTP/1.1 " is 9 characters and the status is the next three, so "HTTP/1.1 404 Not Found"
    // gives 404.
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(answer.substr(9, 3)) : 0;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

RecordView Record(std::int64_t number) {
  RecordView record;
  record.number = number;
  // The time grows with the number, so records stay distinct and in order.
  record.ms = 1765662601000 + number;
  record.source = "ZAVAZ3 (ZAVAZ3)";
  record.values[4] = 3.9;
  return record;
}

class WebServerTest : public ::testing::Test {
 protected:
  // A server of a feed that keeps `kept` events.
  void Start(WebServerLimits limits = {}, std::size_t kept = LiveFeed::kKept) {
    // The routes get a fixed clock, so answers do not depend on the wall clock.
    feed_kept = std::make_unique<LiveFeed>(LimitsTable{}, '.', 1, kept);
    routes = std::make_unique<WebRoutes>(*feed_kept, nullptr,
                                         [] { return std::int64_t{1765662602000}; });
    server = std::make_unique<WebServer>(*routes, *feed_kept, limits);
    // Port 0 lets the system pick a free port, which Port() reports afterwards. Start returns
    // nullopt on success and a message on failure.
    ASSERT_EQ(server->Start("127.0.0.1", 0), std::nullopt);
  }
  int Port() const { return server->Port(); }
  LiveFeed& Feed() { return *feed_kept; }

  // Members are destroyed in reverse order, so the server goes before the routes and the feed it
  // refers to.
  std::unique_ptr<LiveFeed> feed_kept;
  std::unique_ptr<WebRoutes> routes;
  std::unique_ptr<WebServer> server;
};

// Each request gets a fresh connection, so one answer cannot be taken for another's. Methods other
// than GET and HEAD get 405. ".." paths are plain names and end in 404. An encoded NUL gives 400.
// Targets of 3000 and 9000 bytes both give 414. A 9000-byte header or 600 headers give 431. A
// malformed request line gives 400, and so does a raw NUL in a header; that request needs its
// explicit length of 28.
TEST_F(WebServerTest, EachBadRequestGetsItsStatus) {
  Start();
  const std::string long_target(3000, 'a');
  const std::string longer_target(9000, 'a');
  const std::string long_header(9000, 'b');
  std::string many_headers;
  for (int k = 0; k < 600; ++k) many_headers += "X-Field-" + std::to_string(k) + ": value\r\n";
  struct Case {
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", 200},
      {"HEAD /api/latest HTTP/1.1\r\nHost: x\r\n\r\n", 200},
      {"GET /api/latest HTTP/1.0\r\n\r\n", 200},
      {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", 405},
      {"PUT /api/latest HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405},
      {"DELETE / HTTP/1.1\r\nHost: x\r\n\r\n", 405},
      {"OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\n", 405},
      {"TRACE / HTTP/1.1\r\nHost: x\r\n\r\n", 405},
      {"CONNECT example.org:443 HTTP/1.1\r\nHost: x\r\n\r\n", 405},
      {"PATCH / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 405},
      {"GET /../../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n", 404},
      {"GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n", 404},
      {"GET /index.html%00.jpg HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"GET /" + long_target + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
      {"GET /" + longer_target + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
      {"GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + long_header + "\r\n\r\n", 431},
      {"GET / HTTP/1.1\r\nHost: x\r\n" + many_headers + "\r\n", 431},
      {"hello there\r\n\r\n", 400},
      {std::string("GET / HTTP/1.1\r\nHost: \0x\r\n\r\n", 28), 400},
  };
  for (const Case& c : cases) {
    Client client(Port());
    ASSERT_TRUE(client.Connected());
    client.Send(c.request);
    // Cutting the request to 60 characters keeps failure messages short.
    EXPECT_EQ(client.Status(), c.status) << c.request.substr(0, 60);
  }
}

TEST_F(WebServerTest, KeepsAConnectionForTheNextRequest) {
  Start();
  Client client(Port());
  // Both requests go out in one send, so the server must find the second one in what is left after
  // answering the first.
  client.Send(
      "GET /api/latest HTTP/1.1\r\nHost: x\r\n\r\nGET /api/parameters HTTP/1.1\r\n"
      "Host: x\r\n\r\n");
  std::string answers;
  // "\"groups\"" is taken from the /api/parameters answer, so reading stops only once both answers
  // have come.
  ASSERT_TRUE(client.ReadUntil(answers, "\"groups\""));
  EXPECT_EQ(answers.rfind("HTTP/1.1 200", 0), 0u);
  // A second status line past the first confirms that the connection stayed open.
  EXPECT_NE(answers.find("HTTP/1.1 200", 10), std::string::npos);
}

TEST_F(WebServerTest, PastTheConnectionLimitClientsAreTurnedAway) {
  WebServerLimits limits;
  limits.connections = 8;
  Start(limits);
  std::vector<std::unique_ptr<Client>> idle;
  // All 200 clients connect before any of them is read, against a limit of 8.
  for (int k = 0; k < 200; ++k) idle.push_back(std::make_unique<Client>(Port()));
  // The first eight hold their places; the others are told 503 or closed at once.
  int turned_away = 0;
  for (int k = 8; k < 200; ++k) {
    bool closed = false;
    std::string answer;
    // Starting `more` as "-" makes the loop run at least once. It then drains the client until the
    // server closes or 10 s pass with nothing.
    for (std::string more = "-"; !closed && !more.empty();) {
      more = idle[k]->Read(std::chrono::seconds(10), &closed);
      answer += more;
    }
    EXPECT_TRUE(closed);
    // The bool adds 1 when the client got nothing at all or got a 503 first.
    turned_away += answer.empty() || answer.rfind("HTTP/1.1 503", 0) == 0;
  }
  // 200 − 8 = 192: every client past the limit, and none within it, is refused.
  EXPECT_EQ(turned_away, 192);
  idle.clear();
  // Once they are gone, a client is served again.
  int status = 0;
  // Repeated attempts give the server time to notice the 200 closed sockets and free their places.
  for (int attempt = 0; attempt < 100 && status != 200; ++attempt) {
    Client client(Port());
    client.Send("GET /api/latest HTTP/1.1\r\nHost: x\r\n\r\n");
    status = client.Status();
  }
  EXPECT_EQ(status, 200);
}

TEST_F(WebServerTest, AClientThatSendsTooSlowlyIsDropped) {
  WebServerLimits limits;
  // Each byte of the header below is followed by a read wait of up to 20 ms, so the whole header
  // takes far longer than 300 ms.
  limits.request_time = std::chrono::milliseconds(300);
  Start(limits);
  Client silent(Port());
  Client slow(Port());
  slow.Send("GET / HTTP/1.1\r\n");
  const std::string trickle =
      "X-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
  bool closed = false;
  for (char c : trickle) {
    // A failed send means the server has already dropped the client.
    if (!slow.Send(std::string(1, c))) break;
    slow.Read(std::chrono::milliseconds(20), &closed);
    if (closed) break;
  }
  EXPECT_TRUE(closed);
  // The silent client never sent anything; it must be closed as well, with no answer.
  EXPECT_EQ(silent.Read(std::chrono::seconds(10), &closed), "");
  EXPECT_TRUE(closed);
}

// Events as a client reads them: the record numbers of "record" events, in order.
std::vector<std::int64_t> RecordNumbers(const std::string& stream) {
  std::vector<std::int64_t> numbers;
  std::size_t at = 0;
  // The text "\"number\":" is 9 characters, and the number is read right after it. Continuing from
  // `number` resumes the search after this record.
  while ((at = stream.find("event: record\ndata: ", at)) != std::string::npos) {
    const std::size_t number = stream.find("\"number\":", at);
    numbers.push_back(std::strtoll(stream.c_str() + number + 9, nullptr, 10));
    at = number;
  }
  return numbers;
}

TEST_F(WebServerTest, AnEventStreamBeginsWithTheLatestAndGoesOnInOrder) {
  // Record 1 exists before the client connects, so the stream opens with a "latest" event whose id
  // is "1-1".
  Start();
  Feed().RecordAdd(Record(1));
  Client client(Port());
  client.Send("GET /api/events HTTP/1.1\r\nHost: x\r\nAccept: text/event-stream\r\n\r\n");
  std::string got;
  ASSERT_TRUE(client.ReadUntil(got, "event: latest"));
  EXPECT_EQ(got.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_NE(got.find("Content-Type: text/event-stream\r\n"), std::string::npos);
  EXPECT_NE(got.find("retry: 2000\n\n"), std::string::npos);
  EXPECT_NE(got.find("id: 1-1\nevent: latest\n"), std::string::npos);
  // Records 2 to 4 arrive after the stream is open and must come as "record" events, in order.
  for (int n = 2; n <= 4; ++n) Feed().RecordAdd(Record(n));
  ASSERT_TRUE(client.ReadUntil(got, "\"number\":4,"));
  EXPECT_EQ(RecordNumbers(got), (std::vector<std::int64_t>{2, 3, 4}));

  // A browser that comes back after event 2 gets 3 and 4 again, and no more.
  Client again(Port());
  // Resuming after id "1-2" replays records 3 and 4 without a "latest" event, then record 5 comes
  // live.
  again.Send("GET /api/events HTTP/1.1\r\nHost: x\r\nLast-Event-ID: 1-2\r\n\r\n");
  std::string resumed;
  ASSERT_TRUE(again.ReadUntil(resumed, "\"number\":4,"));
  EXPECT_EQ(resumed.find("event: latest"), std::string::npos);
  Feed().RecordAdd(Record(5));
  ASSERT_TRUE(again.ReadUntil(resumed, "\"number\":5,"));
  EXPECT_EQ(RecordNumbers(resumed), (std::vector<std::int64_t>{3, 4, 5}));
}

// Clients that read get every event of a burst that the receiving side hands over without
// waiting for them.
TEST_F(WebServerTest, ABurstReachesEveryReaderInOrder) {
  constexpr int kBurst = 10000;
  // The feed keeps 10 more events than the burst, so none are dropped before the readers catch up.
  Start({}, kBurst + 10);
  std::vector<std::unique_ptr<Client>> readers;
  for (int k = 0; k < 4; ++k) {
    readers.push_back(std::make_unique<Client>(Port()));
    readers.back()->Send("GET /api/events HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string got;
    // Waiting for "latest" puts every reader in the stream before record 1 is added.
    ASSERT_TRUE(readers.back()->ReadUntil(got, "event: latest"));
  }
  // Records are added on a separate thread as fast as RecordAdd returns, without waiting for the
  // readers.
  std::thread reception([this] {
    for (int n = 1; n <= kBurst; ++n) Feed().RecordAdd(Record(n));
  });
  // The readers read side by side, as browsers do.
  std::vector<std::string> streams(readers.size());
  std::vector<std::thread> reading;
  for (std::size_t k = 0; k < readers.size(); ++k) {
    // Each thread takes its index k by value. ReadUntil's result is not checked here; the
    // comparison after the joins catches any event that went missing.
    reading.emplace_back([&, k] {
      readers[k]->ReadUntil(streams[k], "\"number\":" + std::to_string(kBurst) + ",");
    });
  }
  reception.join();
  for (std::thread& t : reading) t.join();
  std::vector<std::int64_t> all(kBurst);
  for (int n = 0; n < kBurst; ++n) all[n] = n + 1;
  for (const std::string& got : streams) {
    const std::vector<std::int64_t> numbers = RecordNumbers(got);
    EXPECT_EQ(numbers.size(), all.size());
    // Comparing whole vectors with EXPECT_TRUE keeps a failure from printing both 10 000-entry
    // vectors.
    EXPECT_TRUE(numbers == all);
  }
}

// A client that never reads falls behind the events kept and is cut off; one that reads goes on.
TEST_F(WebServerTest, AClientThatDoesNotReadIsCutOff) {
  // The feed keeps only 64 events, and the stuck client has a 4096-byte receive buffer and never
  // reads.
  Start({}, 64);
  Client stuck(Port(), 4096);
  stuck.Send("GET /api/events HTTP/1.1\r\nHost: x\r\n\r\n");
  Client reader(Port());
  reader.Send("GET /api/events HTTP/1.1\r\nHost: x\r\n\r\n");
  std::string got;
  ASSERT_TRUE(reader.ReadUntil(got, "event: latest"));
  constexpr int kRecords = 20000;
  for (int n = 1; n <= kRecords; ++n) {
    Feed().RecordAdd(Record(n));
    // Every 32 records, half of the 64 kept, the reader is made to catch up, so it never falls out
    // of the kept events while the stuck client does.
    if (n % 32 != 0) continue;
    ASSERT_TRUE(reader.ReadUntil(got, "\"number\":" + std::to_string(n) + ","));
    // Keeping only the last 4096 bytes stops the text from growing over 20 000 records and keeps
    // each search short; that is enough to hold the next number searched for.
    got.erase(0, got.size() > 4096 ? got.size() - 4096 : 0);
  }
  // It is cut off at once, while the server still had to write to it, not when a write of its
  // takes too long: what it did not read is let go.
  EXPECT_TRUE(stuck.Dropped(std::chrono::seconds(5)));
  bool closed = false;
  std::string stuck_got;
  // Whatever the stuck client had buffered is drained until the close.
  for (std::string more = "-"; !closed && !more.empty();) {
    more = stuck.Read(std::chrono::seconds(10), &closed);
    stuck_got += more;
  }
  EXPECT_TRUE(closed);
  // Fewer than all records reached the stuck client before it was cut off.
  EXPECT_LT(RecordNumbers(stuck_got).size(), static_cast<std::size_t>(kRecords));
  // The reader is still served after the stuck client is gone.
  Feed().RecordAdd(Record(kRecords + 1));
  EXPECT_TRUE(reader.ReadUntil(got, "\"number\":" + std::to_string(kRecords + 1) + ","));
}

// The server's threads, found by their names, run in the idle class: the reception, at the
// usual priority, never waits for them.
TEST(WebServer, ItsThreadsRunOnlyOnWhatTheReceptionLeaves) {
  LiveFeed feed({}, '.', 1);
  const WebRoutes routes(feed, nullptr, [] { return std::int64_t{0}; });
  WebServer server(routes, feed);
  ASSERT_EQ(server.Start("127.0.0.1", 0), std::nullopt);
  std::vector<std::string> idle;
  // Up to 100 tries, 10 ms apart, give the threads about a second to start and name themselves.
  for (int tries = 0; tries < 100 && idle.size() < 2; ++tries) {
    idle.clear();
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      // /proc/self/task lists this process's threads, and each comm file holds a thread's name;
      // only names starting with "zavaz3-" are looked at.
      if (name.rfind("zavaz3-", 0) != 0) continue;
      const int tid = std::stoi(task.path().filename().string());
      // On Linux, sched_getscheduler given a thread id reports that thread's own policy.
      if (::sched_getscheduler(tid) == SCHED_IDLE) idle.push_back(name);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the threads name themselves
  }
  std::sort(idle.begin(), idle.end());
  // The list is sorted so exactly these two threads are expected in the idle class, in any order.
  EXPECT_EQ(idle, (std::vector<std::string>{"zavaz3-page", "zavaz3-query"}));
}

TEST(WebServer, APortInUseIsTold) {
  LiveFeed feed({}, '.', 1);
  const WebRoutes routes(feed, nullptr, [] { return std::int64_t{0}; });
  WebServer first(routes, feed);
  ASSERT_EQ(first.Start("127.0.0.1", 0), std::nullopt);
  WebServer second(routes, feed);
  // The first server holds the port the system chose for it, so the second must fail with a
  // message that names the address and that port.
  const auto failure = second.Start("127.0.0.1", first.Port());
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->find("cannot listen on 127.0.0.1:" + std::to_string(first.Port())),
            std::string::npos);
  WebServer third(routes, feed);
  // "localhost" is refused at Start with this exact message, even though ListenAddressParse
  // accepts it.
  EXPECT_EQ(third.Start("localhost", 0), "'localhost' is not an IP address");
}

}  // namespace
}  // namespace zavaz3
