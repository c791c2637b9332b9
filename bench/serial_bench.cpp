// SPDX-License-Identifier: GPL-3.0-or-later
// A TNC on a serial line under load: 100,000 frames written in random pieces to the master side
// of a pseudo terminal, as fast as it takes them, to `zavaz3 live` on its slave side as a
// separate process. Every frame must be decoded, logged as a row and a monitor line, and kept in
// the daily file. A pseudo terminal passes bytes at memory speed whatever the baud rate.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "LiveFrames.h"
#include "ProgramRun.h"
#include "sources/KissByteStream.h"
#include "sources/KissStream.h"

namespace fs = std::filesystem;

namespace zavaz3 {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFrames = 1'000'000;
// "yyyy-MM-dd HH:mm:ss.fff | " + 202 hex digits + CR LF
constexpr std::uintmax_t kMonitorLineBytes = 23 + 3 + 2 * kLivePayloadLength + 2;
constexpr auto kDeadline = std::chrono::seconds(600);

// The master side of a pseudo terminal, written without blocking so that a program that stops
// reading cannot hang the benchmark.
class Tnc {
 public:
  Tnc() {
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) return;
    termios modes{};
    ::tcgetattr(slave, &modes);
    ::cfmakeraw(&modes);
    ::tcsetattr(slave, TCSANOW, &modes);
    path_ = ::ttyname(slave);
    slave_ = slave;
  }
  ~Tnc() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  Tnc(const Tnc&) = delete;
  Tnc& operator=(const Tnc&) = delete;

  const std::string& Path() const { return path_; }

  // Writes the bytes in random pieces of 1..4096 bytes; false when the reader stopped taking
  // them before the deadline.
  bool Send(const std::string& bytes, std::uint32_t seed, Clock::time_point deadline) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> piece(1, 4096);
    for (std::size_t at = 0; at < bytes.size();) {
      pollfd out{master_, POLLOUT, 0};
      if (::poll(&out, 1, 100) < 0 || Clock::now() > deadline) return false;
      if ((out.revents & POLLOUT) == 0) continue;
      const ssize_t n =
          ::write(master_, bytes.data() + at, std::min(piece(random), bytes.size() - at));
      if (n > 0) at += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  int master_ = -1;
  int slave_ = -1;  // held open, so that the modes stay until the program sets its own
  std::string path_;
};

// `zavaz3 live` on the device, its standard error in a file.
std::vector<std::string> LiveArguments(const fs::path& program, const std::string& device,
                                       const fs::path& folder) {
  return {program.string(),
          "live",
          device,
          "--csv",
          (folder / "live.csv").string(),
          "--monitor",
          (folder / "monitor.txt").string(),
          "--capture-dir",
          (folder / "capture").string(),
          "-v"};
}

fs::path ProgramFolder() {
  return fs::read_symlink("/proc/self/exe").parent_path();
}

void BM_LiveOverPty(benchmark::State& run) {
  std::string frames;
  for (int n = 1; n <= kFrames; ++n) frames += bench::LiveFrameFramed(n);
  const std::uintmax_t monitor_bytes = kMonitorLineBytes * kFrames;
  int lost = kFrames;
  std::uint32_t seed = 1;
  for (auto _ : run) {
    const fs::path folder =
        fs::temp_directory_path() / ("zavaz3-serial-bench-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    Tnc tnc;
    bench::ProgramRun live(LiveArguments(ProgramFolder() / "zavaz3", tnc.Path(), folder),
                           folder / "live.err");
    const Clock::time_point deadline = Clock::now() + kDeadline;
    const bool connected =
        live.Started() &&
        bench::WaitUntil(
            [&] {
              return bench::FileText(folder / "live.err").find("connected to") != std::string::npos;
            },
            Clock::now() + std::chrono::seconds(10));
    if (!connected) {
      run.SkipWithError("zavaz3 live did not open the pseudo terminal (is it built?)");
      fs::remove_all(folder);
      return;
    }
    const Clock::time_point start = Clock::now();
    const bool sent = tnc.Send(frames, seed++, deadline);
    bench::WaitUntil([&] { return bench::SizeOf(folder / "monitor.txt") >= monitor_bytes; },
                     deadline);
    run.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());

    const int status = live.Stop();
    const std::string csv = bench::FileText(folder / "live.csv");
    std::size_t rows = 0;
    for (std::size_t at = 0; (at = csv.find("\r\n", at)) != std::string::npos; at += 2) ++rows;
    lost = kFrames - std::max(static_cast<int>(rows) - 1, 0);  // less the header
    const bool whole =
        sent && status == 0 && lost == 0 &&
        bench::SizeOf(folder / "monitor.txt") == monitor_bytes &&
        bench::DailyCaptureWhole(static_cast<std::int64_t>(bench::DailyBytes(folder / "capture")),
                                 static_cast<std::int64_t>(frames.size()), kFrames);
    fs::remove_all(folder);
    run.counters["lost"] = lost;
    if (!whole) {
      run.SkipWithError("frames lost or files incomplete");
      return;
    }
  }
  run.counters["frames"] = kFrames;
  run.SetItemsProcessed(run.iterations() * kFrames);
}
BENCHMARK(BM_LiveOverPty)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zavaz3

BENCHMARK_MAIN();
