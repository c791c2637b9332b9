// SPDX-License-Identifier: GPL-3.0-or-later
// The station's page under load, on `zavaz3 live --http` as a station runs it: a separate
// process, fed by a KISS server on loopback, with the page's clients in another thread of this
// process, as browsers are other processes.
//
// A burst of 10,000 frames in random pieces (as the live bursts send them) while 100 clients (and
// then one) follow /api/events, against the same burst without --http, in turns: every frame must
// be in the CSV and the daily capture; each client's record events are timed from the frame's
// arrival in the program (the "ms" of the record, its arrival stamp) and from the time the KISS
// server sent its last byte; a client that falls behind the events the server keeps is cut off. And
// a parameter's series of a year of daily captures (2,000,000 records) through HTTP, with nothing
// decoded yet and then again.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "CaptureYear.h"
#include "LiveFrames.h"
#include "LiveProgram.h"
#include "ProgramRun.h"
#include "sources/KissByteStream.h"
#include "webserver/WebServer.h"

namespace fs = std::filesystem;

namespace zavaz3 {
namespace {

using Clock = std::chrono::steady_clock;
using bench::FreePort;
using bench::KissServer;
using bench::LiveProcess;
using bench::Loopback;
using bench::Median;
using bench::WallMs;

constexpr int kBurstFrames = 10000;
// "yyyy-MM-dd HH:mm:ss.fff | " + 202 hex digits + CR LF
constexpr std::uintmax_t kMonitorLineBytes = 23 + 3 + 2 * kLivePayloadLength + 2;

// The value below which the share `q` of the values lie (nearest rank).
double Quantile(std::vector<double>& values, double q) {
  if (values.empty()) return -1;
  const auto at = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

int Connected(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = Loopback(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A record event as a client got it.
struct Arrival {
  int number;
  double got_ms;   // when the read that completed it returned
  double when_ms;  // the record's "ms": its arrival in the program
};

// The page's clients: each follows /api/events on a connection of its own; one thread waits on
// all of them with epoll, splits the stream into events and times each record event.
class EventClients {
 public:
  struct Client {
    int fd = -1;
    std::string pending;
    bool head = false;    // the answer's head has come
    bool latest = false;  // its first event has come
    bool closed = false;  // by the server, before the last record
    int last = 0;         // the number of its last record event
    int records = 0;
  };

  EventClients(int port, int count) : clients_(static_cast<std::size_t>(count)) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    const std::string request =
        "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n";
    for (std::size_t k = 0; k < clients_.size(); ++k) {
      Client& client = clients_[k];
      client.fd = Connected(port);
      if (client.fd < 0) continue;
      ::send(client.fd, request.data(), request.size(), MSG_NOSIGNAL);
      ::fcntl(client.fd, F_SETFL, ::fcntl(client.fd, F_GETFL) | O_NONBLOCK);
      epoll_event event{};
      event.events = EPOLLIN;
      event.data.u64 = k;
      ::epoll_ctl(epoll_, EPOLL_CTL_ADD, client.fd, &event);
    }
    arrivals_.reserve(static_cast<std::size_t>(count) * kBurstFrames);
    thread_ = std::thread([this] { Run(); });
  }
  ~EventClients() {
    Finish();
    for (const Client& client : clients_) {
      if (client.fd >= 0) ::close(client.fd);
    }
    ::close(epoll_);
  }
  EventClients(const EventClients&) = delete;
  EventClients& operator=(const EventClients&) = delete;

  // Every client has its first event.
  bool Ready() const { return ready_ == static_cast<int>(clients_.size()); }
  // Every client has the last record or was cut off.
  bool Done() const { return done_ == static_cast<int>(clients_.size()); }

  // Stops the thread; what it got is read after.
  void Finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  const std::vector<Client>& Clients() const { return clients_; }
  const std::vector<Arrival>& Arrivals() const { return arrivals_; }

 private:
  // The clients stand for browsers, which a station mostly has on other machines: they take the
  // processor at the priority of the page's own threads, not at that of the reception.
  void Run() {
    PagePriorityTake();
    std::vector<char> piece(1 << 18);
    std::vector<epoll_event> events(clients_.size());
    while (!stop_) {
      const int ready = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 20);
      for (int e = 0; e < ready; ++e) {
        Client& client = clients_[events[static_cast<std::size_t>(e)].data.u64];
        for (;;) {
          const ssize_t n = ::recv(client.fd, piece.data(), piece.size(), 0);
          if (n > 0) {
            Take(client, {piece.data(), static_cast<std::size_t>(n)}, WallMs());
            if (static_cast<std::size_t>(n) < piece.size()) break;
            continue;
          }
          if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            ::epoll_ctl(epoll_, EPOLL_CTL_DEL, client.fd, nullptr);
            if (client.last < kBurstFrames) {
              client.closed = true;
              ++done_;
            }
          }
          break;
        }
      }
    }
  }

  // Events are read where they lie in the piece; only one that a piece cuts is copied.
  void Take(Client& client, std::string_view bytes, double now) {
    if (!client.head) {
      client.pending.append(bytes);
      client.pending.erase(0, Events(client, client.pending, now));
      return;
    }
    if (!client.pending.empty()) {
      // The end of the event begun in an earlier piece, its blank line perhaps cut too.
      std::size_t cut = 0;
      if (client.pending.back() == '\n' && !bytes.empty() && bytes.front() == '\n') {
        cut = 1;
      } else if (const std::size_t end = bytes.find("\n\n"); end != std::string_view::npos) {
        cut = end + 2;
      } else {
        client.pending.append(bytes);
        return;
      }
      client.pending.append(bytes.substr(0, cut));
      Events(client, client.pending, now);
      client.pending.clear();
      bytes.remove_prefix(cut);
    }
    client.pending.assign(bytes.substr(Events(client, bytes, now)));
  }

  // Takes the whole events at the start of the text (after the answer's head); the bytes used.
  std::size_t Events(Client& client, std::string_view text, double now) {
    std::size_t used = 0;
    if (!client.head) {
      const std::size_t end = text.find("\r\n\r\n");
      if (end == std::string_view::npos) return 0;
      client.head = true;
      used = end + 4;
    }
    for (std::size_t end; (end = text.find("\n\n", used)) != std::string_view::npos;) {
      Event(client, text.substr(used, end + 1 - used), now);
      used = end + 2;
    }
    return used;
  }

  // "id: …\nevent: NAME\ndata: {…}": the name is on the second line, and the record's number
  // and time come early in its JSON. The clients read as little as they can, as they share the
  // machine with the program they measure.
  void Event(Client& client, std::string_view event, double now) {
    const std::string_view named = event.substr(std::min(event.find('\n'), event.size() - 1) + 1);
    if (named.starts_with("event: latest\n") && !client.latest) {
      client.latest = true;
      ++ready_;
      return;
    }
    if (!named.starts_with("event: record\n")) return;
    const std::size_t record = named.find("\"record\":{");
    if (record == std::string_view::npos) return;
    const int number = static_cast<int>(NumberAfter(named, record, "\"number\":"));
    arrivals_.push_back({number, now, NumberAfter(named, record, "\"ms\":")});
    ++client.records;
    client.last = number;
    if (number == kBurstFrames) ++done_;
  }

  static double NumberAfter(std::string_view text, std::size_t from, std::string_view key) {
    const std::size_t at = text.find(key, from);
    if (at == std::string_view::npos) return -1;
    double value = -1;
    std::from_chars(text.data() + at + key.size(), text.data() + text.size(), value);
    return value;
  }

  std::vector<Client> clients_;
  std::vector<Arrival> arrivals_;
  int epoll_ = -1;
  std::atomic<int> ready_ = 0;
  std::atomic<int> done_ = 0;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

// One burst's figures.
struct BurstRun {
  bool whole = false;  // every frame in the CSV, the monitor and the daily capture
  int lost = 0;
  double reception_ms = 0;  // from the first byte sent to the last monitor line
  double receiving_cpu_ms = 0;
  double receiving_wait_ms = 0;  // runnable, waiting for a processor
  double page_cpu_ms = 0;        // the page's threads, until the clients have all
  double peak_mb = 0;
  // With clients:
  std::int64_t events = 0;
  int cut_off = 0;
  std::vector<double> from_arrival_ms;
  std::vector<double> from_sent_ms;
};

BurstRun Burst(const std::string& frames, const std::vector<std::size_t>& ends, int clients,
               std::uint32_t seed) {
  BurstRun result;
  auto [folder, options] = bench::BurstFolderMade("zavaz3-page-bench");
  KissServer kiss;
  const int http_port = FreePort();
  if (clients > 0) {
    options.push_back("--http");
    options.push_back("127.0.0.1:" + std::to_string(http_port));
  }
  LiveProcess live(kiss.Port(), folder, options);
  // The page is served before the link is opened.
  if (live.Pid() <= 0 || !kiss.Accept()) return result;
  std::optional<EventClients> followers;
  if (clients > 0) {
    followers.emplace(http_port, clients);
    if (!bench::WaitUntil([&] { return followers->Ready(); },
                          Clock::now() + std::chrono::seconds(10)))
      return result;
  }
  const std::uintmax_t monitor_bytes = kMonitorLineBytes * kBurstFrames;
  const bench::BurstReceived burst =
      bench::BurstReceive(kiss, live, frames, ends, seed, folder / "monitor.txt", monitor_bytes);
  result.reception_ms = burst.ms;
  result.receiving_cpu_ms = burst.after.receiving_ms - burst.before.receiving_ms;
  result.receiving_wait_ms = burst.after.receiving_wait_ms - burst.before.receiving_wait_ms;
  if (followers) {
    bench::WaitUntil([&] { return followers->Done(); }, Clock::now() + std::chrono::minutes(1));
    followers->Finish();
    result.page_cpu_ms = live.ThreadTimes().others_ms - burst.before.others_ms;
    for (const EventClients::Client& client : followers->Clients()) {
      result.cut_off += client.closed ? 1 : 0;
      result.events += client.records;
    }
    for (const Arrival& a : followers->Arrivals()) {
      result.from_arrival_ms.push_back(a.got_ms - a.when_ms);
      if (a.number >= 1 && a.number <= kBurstFrames) {
        result.from_sent_ms.push_back(a.got_ms - burst.sent[static_cast<std::size_t>(a.number)]);
      }
    }
  }
  result.peak_mb = live.PeakMegabytes();
  const int status = live.Stop();
  const std::string csv = bench::FileText(folder / "live.csv");
  std::size_t rows = 0;
  for (std::size_t at = 0; (at = csv.find("\r\n", at)) != std::string::npos; at += 2) ++rows;
  result.lost = kBurstFrames - std::max(static_cast<int>(rows) - 1, 0);  // less the header
  result.whole =
      status == 0 && result.lost == 0 && bench::SizeOf(folder / "monitor.txt") == monitor_bytes &&
      bench::DailyCaptureWhole(static_cast<std::int64_t>(bench::DailyBytes(folder / "capture")),
                               static_cast<std::int64_t>(frames.size()), kBurstFrames);
  fs::remove_all(folder);
  return result;
}

// Each iteration: the burst without the page, then with it and its clients (the argument: 100,
// and one for what a single browser sees). The figures are the medians of the iterations; the
// frames lost and the clients cut off the most of any.
void BM_PageBurst(benchmark::State& run) {
  const int clients = static_cast<int>(run.range(0));
  const auto [frames, ends] = bench::LiveBurstMade(kBurstFrames);
  std::vector<double> plain_ms, page_ms, ratio, plain_cpu, page_cpu, plain_wait, page_wait;
  std::vector<double> page_threads, plain_mb, page_mb;
  std::vector<double> p50, p99, sent_p50, sent_p99, events;
  int lost = 0;
  int cut_off = 0;
  std::uint32_t seed = 1;
  for (auto _ : run) {
    const BurstRun plain = Burst(frames, ends, 0, seed);
    BurstRun page = Burst(frames, ends, clients, seed);
    ++seed;
    if (!plain.whole || !page.whole) {
      run.counters["lost"] = std::max(plain.lost, page.lost);
      run.SkipWithError("frames lost or files incomplete (is zavaz3 built?)");
      return;
    }
    lost = std::max({lost, plain.lost, page.lost});
    cut_off = std::max(cut_off, page.cut_off);
    plain_ms.push_back(plain.reception_ms);
    page_ms.push_back(page.reception_ms);
    ratio.push_back(page.reception_ms / plain.reception_ms);
    plain_cpu.push_back(plain.receiving_cpu_ms);
    page_cpu.push_back(page.receiving_cpu_ms);
    plain_wait.push_back(plain.receiving_wait_ms);
    page_wait.push_back(page.receiving_wait_ms);
    page_threads.push_back(page.page_cpu_ms);
    plain_mb.push_back(plain.peak_mb);
    page_mb.push_back(page.peak_mb);
    events.push_back(static_cast<double>(page.events));
    p50.push_back(Quantile(page.from_arrival_ms, 0.5));
    p99.push_back(Quantile(page.from_arrival_ms, 0.99));
    sent_p50.push_back(Quantile(page.from_sent_ms, 0.5));
    sent_p99.push_back(Quantile(page.from_sent_ms, 0.99));
    run.SetIterationTime(page.reception_ms / 1000);
  }
  run.counters["lost"] = lost;
  run.counters["cut_off"] = cut_off;
  run.counters["events"] = Median(events);
  run.counters["events_expected"] = static_cast<double>(clients) * kBurstFrames;
  run.counters["arrival_p50_ms"] = Median(p50);
  run.counters["arrival_p99_ms"] = Median(p99);
  run.counters["sent_p50_ms"] = Median(sent_p50);
  run.counters["sent_p99_ms"] = Median(sent_p99);
  run.counters["plain_ms"] = Median(plain_ms);
  run.counters["page_ms"] = Median(page_ms);
  run.counters["ratio"] = Median(ratio);
  run.counters["plain_cpu_ms"] = Median(plain_cpu);
  run.counters["page_cpu_ms"] = Median(page_cpu);
  run.counters["plain_wait_ms"] = Median(plain_wait);
  run.counters["page_wait_ms"] = Median(page_wait);
  run.counters["page_threads_cpu_ms"] = Median(page_threads);
  run.counters["plain_peak_MB"] = Median(plain_mb);
  run.counters["page_peak_MB"] = Median(page_mb);
  std::vector<double> more;
  for (std::size_t k = 0; k < plain_mb.size(); ++k) more.push_back(page_mb[k] - plain_mb[k]);
  run.counters["more_MB"] = Median(more);
}
BENCHMARK(BM_PageBurst)
    ->Arg(100)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// One answer through HTTP on a connection of its own: its status and body.
struct HttpAnswer {
  int status = 0;
  std::string body;
  double ms = 0;
};

HttpAnswer HttpGet(int port, const std::string& target) {
  HttpAnswer answer;
  const Clock::time_point start = Clock::now();
  const int fd = Connected(port);
  if (fd < 0) return answer;
  const std::string request =
      "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string all;
  char piece[1 << 16];
  for (ssize_t n; (n = ::recv(fd, piece, sizeof piece, 0)) > 0;) {
    all.append(piece, static_cast<std::size_t>(n));
  }
  ::close(fd);
  answer.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  const std::size_t body = all.find("\r\n\r\n");
  if (all.rfind("HTTP/1.1 ", 0) != 0 || body == std::string::npos) return answer;
  answer.status = std::atoi(all.c_str() + 9);
  answer.body = all.substr(body + 4);
  return answer;
}

// The records the columns of a series answer count.
std::int64_t SeriesCount(const std::string& body) {
  const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
  if (!json.is_object() || !json.contains("columns")) return -1;
  std::int64_t count = 0;
  for (const auto& column : json["columns"]) count += column[3].get<std::int64_t>();
  return count;
}

// Each iteration starts the program on the year's captures (in the page cache), asks for the
// series once with nothing decoded and then ten times again.
void BM_PageSeriesYear(benchmark::State& run) {
  static const bench::CaptureYear year("zavaz3-page-year");
  year.Warm();
  const std::string target =
      "/api/series?parameter=battery_volt&from=" + std::to_string(year.From()) +
      "&to=" + std::to_string(year.To()) + "&points=1000";
  const fs::path folder =
      fs::temp_directory_path() / ("zavaz3-page-series-" + std::to_string(::getpid()));
  std::vector<double> cold, cached;
  for (auto _ : run) {
    fs::create_directories(folder);
    KissServer kiss;  // a link that sends nothing
    const int port = FreePort();
    LiveProcess live(
        kiss.Port(), folder,
        {"--capture-dir", year.Folder().string(), "--http", "127.0.0.1:" + std::to_string(port)});
    if (live.Pid() <= 0 || !kiss.Accept()) {
      run.SkipWithError("zavaz3 live did not connect (is it built?)");
      break;
    }
    const HttpAnswer first = HttpGet(port, target);
    if (first.status != 200 || SeriesCount(first.body) != bench::kYearRecords) {
      run.SkipWithError("the series is not whole");
      break;
    }
    cold.push_back(first.ms);
    for (int k = 0; k < 10; ++k) cached.push_back(HttpGet(port, target).ms);
    run.SetIterationTime(first.ms / 1000);
  }
  fs::remove_all(folder);
  run.counters["cold_ms"] = Median(cold);
  run.counters["cached_ms"] = Median(cached);
}
BENCHMARK(BM_PageSeriesYear)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zavaz3

BENCHMARK_MAIN();
