// SPDX-License-Identifier: GPL-3.0-or-later
// Live reception under load. A loopback KISS server sends a burst of 10,000 frames as fast as the
// socket takes them, cut into random pieces (splits and joins), to `zavaz3 live` and to the
// window; every frame must be decoded and logged. And the window's cost of one live frame at a
// nearly full record store: decode, monitor line, panel, full chart and daily file.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>
#include <random>

#include "LiveFrames.h"
#include "config/ConfigLoad.h"
#include "core/FieldReaders.h"
#include "core/TelemetryDecoder.h"
#include "sources/Kiss.h"
#include "sources/KissByteStream.h"
#include "ui/MainWindow.h"
#include "ui/WindowHooks.h"
#include "ui/live/LiveReception.h"

namespace zavaz3 {
namespace {

constexpr int kBurstFrames = 10000;
// "yyyy-MM-dd HH:mm:ss.fff | " + 202 hex digits + CR LF
constexpr qint64 kMonitorLineBytes = 23 + 3 + 2 * kLivePayloadLength + 2;

QApplication& App() {
  static int argc = 1;
  static char name[] = "live_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);  // never destroyed, as in the tests
  return *app;
}

bool WaitFor(const std::function<bool()>& done, int timeout_ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeout_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Live frame n as a KISS server sends it.
QByteArray Framed(int n) {
  return QByteArray::fromStdString(bench::LiveFrameFramed(n));
}

QByteArray Burst() {
  QByteArray all;
  for (int n = 1; n <= kBurstFrames; ++n) all += Framed(n);
  return all;
}

// A KISS server on loopback for one client.
class LoopbackServer {
 public:
  LoopbackServer() { server_.listen(QHostAddress::LocalHost); }
  quint16 Port() const { return server_.serverPort(); }
  bool Accept(int timeout_ms) {
    if (!WaitFor([&] { return server_.hasPendingConnections(); }, timeout_ms)) return false;
    peer_.reset(server_.nextPendingConnection());
    return true;
  }

 private:
  QTcpServer server_;  // made first and ended last: the connection is its child

 protected:
  std::unique_ptr<QTcpSocket> peer_;
};

// Starts `zavaz3 live` (built beside the benchmarks) on the server with the options, its daily
// capture files in dir/capture; false when it did not connect.
bool LiveStarted(QProcess& live, LoopbackServer& server, const QTemporaryDir& dir,
                 QStringList options) {
  options.prepend(QString("127.0.0.1:%1").arg(server.Port()));
  options.prepend("live");
  options << "--capture-dir" << dir.filePath("capture");
  live.start(QCoreApplication::applicationDirPath() + "/zavaz3", options);
  return server.Accept(10000);
}

// Writes the bytes in random pieces of 1..4096 bytes, each handed to the socket at once, so that
// frames are split and joined at random places.
class BurstServer : public LoopbackServer {
 public:
  void Send(const QByteArray& bytes, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> piece(1, 4096);
    for (qsizetype at = 0; at < bytes.size();) {
      const qsizetype n = std::min<qsizetype>(piece(random), bytes.size() - at);
      peer_->write(bytes.constData() + at, n);
      peer_->flush();
      at += n;
    }
  }
  // Lets events run until the socket has handed everything to the system.
  void Drain() {
    WaitFor([&] { return peer_->bytesToWrite() == 0; }, 60000);
  }
};

// A memory figure of a process from /proc/PID/status ("VmHWM:" peak, "VmRSS:" now), in MB;
// "self" for this one.
double StatusMegabytes(const QString& pid, const QByteArray& key) {
  QFile status("/proc/" + pid + "/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ')[0].toDouble() / 1024;
  }
  return -1;
}

double PeakMegabytes(const QString& pid) {
  return StatusMegabytes(pid, "VmHWM:");
}

double ResidentMegabytes(const QString& pid) {
  return StatusMegabytes(pid, "VmRSS:");
}

qint64 FileSize(const QString& path) {
  return QFile(path).size();
}

qint64 DailyBytes(const QString& folder) {
  qint64 total = 0;
  for (const QString& name : QDir(folder).entryList({"*.kss"}, QDir::Files)) {
    total += FileSize(folder + "/" + name);
  }
  return total;
}

void BM_LiveBurstCommand(benchmark::State& run) {
  App();
  const QByteArray burst = Burst();
  int lost = 0;
  for (auto _ : run) {
    QTemporaryDir dir;
    BurstServer server;
    QProcess live;
    if (!LiveStarted(
            live, server, dir,
            {"--csv", dir.filePath("live.csv"), "--monitor", dir.filePath("monitor.txt")})) {
      run.SkipWithError("zavaz3 live did not connect (is it built?)");
      return;
    }
    QElapsedTimer timer;
    timer.start();
    server.Send(burst, 1);
    const qint64 monitor_bytes = kMonitorLineBytes * kBurstFrames;
    WaitFor([&] { return FileSize(dir.filePath("monitor.txt")) >= monitor_bytes; }, 60000);
    run.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) * 1e-9);

    live.terminate();  // SIGTERM: the CSV is written, the files closed
    live.waitForFinished(10000);
    QFile csv(dir.filePath("live.csv"));
    csv.open(QIODevice::ReadOnly);
    const int rows = static_cast<int>(csv.readAll().count("\r\n")) - 1;
    const bool whole =
        live.exitCode() == 0 && rows == kBurstFrames &&
        FileSize(dir.filePath("monitor.txt")) == monitor_bytes &&
        bench::DailyCaptureWhole(DailyBytes(dir.filePath("capture")), burst.size(), kBurstFrames);
    lost = kBurstFrames - rows;
    if (!whole) {
      run.SkipWithError("frames lost or files incomplete");
      return;
    }
  }
  run.counters["frames"] = kBurstFrames;
  run.counters["lost"] = lost;
  run.SetItemsProcessed(run.iterations() * kBurstFrames);
}
BENCHMARK(BM_LiveBurstCommand)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// A month of a busy station at once: a million frames in random pieces to `zavaz3 live`, which
// must log every one as a CSV row while its memory stays flat.
void BM_LiveMillionFramesCommand(benchmark::State& run) {
  App();
  constexpr int kFrames = 1'000'000;
  constexpr int kChunkFrames = 10'000;  // the frames are sent in chunks of the burst
  const QByteArray burst = Burst();
  double peak = 0;
  double early = 0;
  qint64 rows = 0;
  for (auto _ : run) {
    QTemporaryDir dir;
    BurstServer server;
    QProcess live;
    if (!LiveStarted(live, server, dir, {"--csv", dir.filePath("live.csv")})) {
      run.SkipWithError("zavaz3 live did not connect (is it built?)");
      return;
    }
    const QString pid = QString::number(live.processId());
    QElapsedTimer timer;
    timer.start();
    for (int sent = 0; sent < kFrames; sent += kChunkFrames) {
      server.Send(burst, static_cast<std::uint32_t>(sent));
      server.Drain();
      if (sent == kFrames / 10) early = ResidentMegabytes(pid);
    }
    // Each frame follows a timestamp frame of 10 bytes in the daily file, more where the time
    // holds bytes to escape: all are in once it holds that much and then grows no more.
    const qint64 captured = (burst.size() + 10 * kChunkFrames) * (kFrames / kChunkFrames);
    WaitFor([&] { return DailyBytes(dir.filePath("capture")) >= captured; }, 600000);
    run.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) * 1e-9);
    for (qint64 last = -1; DailyBytes(dir.filePath("capture")) != last;) {
      last = DailyBytes(dir.filePath("capture"));
      QThread::msleep(300);
    }
    peak = PeakMegabytes(pid);
    const double late = ResidentMegabytes(pid);
    live.terminate();
    live.waitForFinished(30000);
    QFile csv(dir.filePath("live.csv"));
    csv.open(QIODevice::ReadOnly);
    rows = 0;
    while (!csv.atEnd()) rows += csv.readLine().endsWith("\r\n") ? 1 : 0;
    --rows;  // the header
    run.counters["growth_MB"] = late - early;
  }
  run.counters["frames"] = kFrames;
  run.counters["rows"] = static_cast<double>(rows);
  run.counters["lost"] = static_cast<double>(kFrames - rows);
  run.counters["peak_MB"] = peak;
  run.counters["early_MB"] = early;
}
BENCHMARK(BM_LiveMillionFramesCommand)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// Sends the bytes in pieces, never holding more than a few megabytes in the socket's buffer, and
// lets events run meanwhile: a window in this process reads as the server writes.
void SendPaced(QTcpSocket& peer, const QByteArray& piece, qint64 total) {
  for (qint64 sent = 0; sent < total; sent += piece.size()) {
    peer.write(piece);
    while (peer.bytesToWrite() > 4 * piece.size()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
  }
  WaitFor([&] { return peer.bytesToWrite() == 0; }, 60000);
}

// A server that floods "C0 00 C0 00 ..." between valid frames: 200 MB of one-byte frames that
// are no telemetry, with ten frames before and ten after it.
constexpr qint64 kFloodBytes = 200'000'000;
constexpr int kFramesAround = 10;

class FloodServer : public LoopbackServer {
 public:
  void Send() {
    QByteArray frames;
    for (int n = 1; n <= kFramesAround; ++n) frames += Framed(n);
    peer_->write(frames);
    QByteArray flood;
    for (int k = 0; k < (1 << 19); ++k) flood.append("\xC0\x00", 2);
    SendPaced(*peer_, flood, kFloodBytes);
    frames.clear();
    for (int n = kFramesAround + 1; n <= 2 * kFramesAround; ++n) frames += Framed(n);
    peer_->write(frames);
    peer_->flush();
  }
};

void BM_LiveFloodCommand(benchmark::State& run) {
  App();
  double peak = 0;
  int lost = 0;
  for (auto _ : run) {
    QTemporaryDir dir;
    FloodServer server;
    QProcess live;
    if (!LiveStarted(live, server, dir, {"--monitor", dir.filePath("monitor.txt")})) {
      run.SkipWithError("zavaz3 live did not connect (is it built?)");
      return;
    }
    server.Send();
    const qint64 monitor_bytes = kMonitorLineBytes * 2 * kFramesAround;
    WaitFor([&] { return FileSize(dir.filePath("monitor.txt")) >= monitor_bytes; }, 120000);
    peak = PeakMegabytes(QString::number(live.processId()));
    live.terminate();
    live.waitForFinished(10000);
    lost = 2 * kFramesAround -
           static_cast<int>(FileSize(dir.filePath("monitor.txt")) / kMonitorLineBytes);
  }
  run.counters["peak_MB"] = peak;
  run.counters["lost"] = lost;
}
BENCHMARK(BM_LiveFloodCommand)->Iterations(1)->Unit(benchmark::kMillisecond);

// The window as the program starts it, with its daily files in a temporary folder.
struct WindowUnderLoad {
  QTemporaryDir dir;
  SessionState state;
  MainWindow window{state};

  WindowUnderLoad() { window.Live().SetCaptureFolder(dir.path().toStdString()); }

  // Switches the TCP client on towards the server; false when it did not connect.
  bool Connect(LoopbackServer& server) {
    StartupSettings settings;
    settings.remote_host = "127.0.0.1";
    settings.remote_port = server.Port();
    window.ApplySettings(settings);
    window.findChild<QCheckBox*>("Check5")->click();
    return server.Accept(10000);
  }
};

void BM_LiveBurstWindow(benchmark::State& run) {
  App();
  const QByteArray burst = Burst();
  int lost = 0;
  for (auto _ : run) {
    WindowUnderLoad w;
    BurstServer server;
    if (!w.Connect(server)) {
      run.SkipWithError("the window did not connect");
      return;
    }
    QElapsedTimer timer;
    timer.start();
    server.Send(burst, 2);
    WaitFor([&] { return w.state.records.Count() >= kBurstFrames; }, 120000);
    run.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) * 1e-9);

    const std::string monitor = w.window.Hooks().MonitorText();
    const auto lines = std::count(monitor.begin(), monitor.end(), '\n');
    lost = kBurstFrames - w.state.records.Count();
    if (lost != 0 || lines != kBurstFrames ||
        !bench::DailyCaptureWhole(DailyBytes(w.dir.path()), burst.size(), kBurstFrames)) {
      run.SkipWithError("frames lost or files incomplete");
      return;
    }
  }
  run.counters["frames"] = kBurstFrames;
  run.counters["lost"] = lost;
  run.SetItemsProcessed(run.iterations() * kBurstFrames);
}
BENCHMARK(BM_LiveBurstWindow)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// The peak is that of this process, measured from the start of the flood (the bench's own
// server buffers at most a few megabytes).
void BM_LiveFloodWindow(benchmark::State& run) {
  App();
  double peak = 0;
  int lost = 0;
  for (auto _ : run) {
    WindowUnderLoad w;
    FloodServer server;
    if (!w.Connect(server)) {
      run.SkipWithError("the window did not connect");
      return;
    }
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");  // the peak starts anew
    clear.close();
    server.Send();
    WaitFor([&] { return w.state.records.Count() >= 2 * kFramesAround; }, 120000);
    peak = PeakMegabytes("self");
    lost = 2 * kFramesAround - w.state.records.Count();
  }
  run.counters["peak_MB"] = peak;
  run.counters["lost"] = lost;
}
BENCHMARK(BM_LiveFloodWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

// One live frame at 32,766 records: decode, monitor line, panel and full chart, daily file, and
// the events that show it.
void BM_LiveFrameInFullWindow(benchmark::State& run) {
  App();
  WindowUnderLoad w;
  w.window.show();
  FrameState earlier;
  for (int i = 1; i <= 35; ++i) earlier.bytes[i] = static_cast<std::uint8_t>(i * 3);
  earlier.timestamp = "2022-08-22 12:00:00.000";
  AppendHex(earlier.hex, &earlier.bytes[1], 35);
  constexpr int kBefore = RecordStore::kMaxRecords - 1;
  for (int n = 0; n < kBefore; ++n) DecodeTelemetryFrame(w.state, earlier, w.window.Hooks());
  w.window.Hooks().Flush();
  QCoreApplication::processEvents();

  const QByteArray frame = Framed(1);
  for (auto _ : run) {
    emit w.window.Live().Client().DataArrived(frame);  // as the socket hands it over
    QCoreApplication::processEvents();
    run.PauseTiming();
    w.state.records.ResetCount();  // back to 32,766: the slots keep their records
    for (int n = 0; n < kBefore; ++n) w.state.records.Append();
    run.ResumeTiming();
  }
  run.counters["goal_ms"] = 50;
}
BENCHMARK(BM_LiveFrameInFullWindow)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zavaz3

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
