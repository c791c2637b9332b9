// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ProgramRun.h"

// What the benchmarks of `zavaz3 live` as a separate process share: a KISS server on loopback
// that sends a burst in random pieces, and the program with its threads' times and memory.
namespace zavaz3::bench {

namespace fs = std::filesystem;

// Milliseconds since 1970 on the clock the program stamps its frames with.
inline double WallMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

inline double Median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const std::size_t half = values.size() / 2;
  return values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2;
}

inline sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A port no one listens on now (the program takes no port 0).
inline int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(0);
  socklen_t size = sizeof address;
  ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

// A KISS server on loopback for one client.
class KissServer {
 public:
  KissServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~KissServer() {
    if (peer_ >= 0) ::close(peer_);
    ::close(listener_);
  }
  KissServer(const KissServer&) = delete;
  KissServer& operator=(const KissServer&) = delete;

  int Port() const { return port_; }
  bool Accept() {
    pollfd in{listener_, POLLIN, 0};
    if (::poll(&in, 1, 10000) <= 0) return false;
    peer_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return peer_ >= 0;
  }

  // Writes the frames in random pieces of 1..4096 bytes, each handed to the socket at once, as
  // fast as it takes them; sent[n] is when frame n's last byte was taken. `ends` are the offsets
  // at which the frames end.
  void Send(const std::string& bytes, const std::vector<std::size_t>& ends, std::uint32_t seed,
            std::vector<double>& sent) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> piece(1, 4096);
    sent.assign(ends.size() + 1, 0);
    std::size_t frame = 0;
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t n = ::send(peer_, bytes.data() + at, std::min(piece(random), bytes.size() - at),
                               MSG_NOSIGNAL);
      if (n <= 0) return;
      at += static_cast<std::size_t>(n);
      const double now = WallMs();
      while (frame < ends.size() && ends[frame] <= at) sent[++frame] = now;
    }
  }

 private:
  int listener_ = -1;
  int peer_ = -1;
  int port_ = 0;
};

// A fresh folder for one run of a burst benchmark, under the system's temporary folder and named
// for the benchmark and this process, and the options that log the burst whole there: the daily
// captures, the CSV and the monitor.
struct BurstFolder {
  fs::path folder;
  std::vector<std::string> options;
};
inline BurstFolder BurstFolderMade(const std::string& name) {
  const fs::path folder = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  return {folder,
          {"--capture-dir", (folder / "capture").string(), "--csv", (folder / "live.csv").string(),
           "--monitor", (folder / "monitor.txt").string()}};
}

// `zavaz3 live` (built beside the benchmarks) on the KISS server with the options, its standard
// error in folder/live.err.
class LiveProcess {
 public:
  LiveProcess(int kiss_port, const fs::path& folder, const std::vector<std::string>& options)
      : run_(Arguments(kiss_port, options), folder / "live.err") {}

  pid_t Pid() const { return run_.Pid(); }
  // SIGTERM: the CSV is written, the files closed. The exit status, -1 when it did not exit.
  int Stop() { return run_.Stop(); }

  // The peak resident memory so far, in MB.
  double PeakMegabytes() const {
    std::ifstream status("/proc/" + std::to_string(Pid()) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    }
    return -1;
  }

  // The processor time and the time waiting for a processor of the receiving thread (the
  // program's first) and the processor time of its other threads (the page's), so far, in ms.
  struct Times {
    double receiving_ms = 0;
    double receiving_wait_ms = 0;
    double others_ms = 0;
  };
  Times ThreadTimes() const {
    Times times;
    const fs::path tasks = "/proc/" + std::to_string(Pid()) + "/task";
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(tasks, ec)) {
      std::istringstream stat(FileText(task.path() / "schedstat"));
      double run_ns = 0;
      double wait_ns = 0;
      stat >> run_ns >> wait_ns;
      if (task.path().filename() == std::to_string(Pid())) {
        times.receiving_ms = run_ns / 1e6;
        times.receiving_wait_ms = wait_ns / 1e6;
      } else {
        times.others_ms += run_ns / 1e6;
      }
    }
    return times;
  }

 private:
  static std::vector<std::string> Arguments(int kiss_port,
                                            const std::vector<std::string>& options) {
    std::vector<std::string> args = {
        (fs::read_symlink("/proc/self/exe").parent_path() / "zavaz3").string(), "live",
        "127.0.0.1:" + std::to_string(kiss_port)};
    args.insert(args.end(), options.begin(), options.end());
    return args;
  }

  ProgramRun run_;
};

// A burst sent from the KISS server in its pieces until the program's monitor holds
// `monitor_bytes`: how long that took from the first byte sent, the program's thread times before
// and after, and when the last byte of each frame was sent.
struct BurstReceived {
  double ms = 0;
  LiveProcess::Times before;
  LiveProcess::Times after;
  std::vector<double> sent;
};
inline BurstReceived BurstReceive(KissServer& kiss, const LiveProcess& live,
                                  const std::string& frames, const std::vector<std::size_t>& ends,
                                  std::uint32_t seed, const fs::path& monitor,
                                  std::uintmax_t monitor_bytes) {
  using Clock = std::chrono::steady_clock;
  BurstReceived burst;
  burst.before = live.ThreadTimes();
  const Clock::time_point start = Clock::now();
  std::thread sender([&] { kiss.Send(frames, ends, seed, burst.sent); });
  WaitUntil([&] { return SizeOf(monitor) >= monitor_bytes; }, start + std::chrono::minutes(2));
  burst.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  burst.after = live.ThreadTimes();
  sender.join();
  return burst;
}

}  // namespace zavaz3::bench
