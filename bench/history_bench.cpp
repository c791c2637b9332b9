// SPDX-License-Identifier: GPL-3.0-or-later
// The window with no record limit: a KISS capture of RECORDS telemetry frames loaded from the
// menu, then selector clicks and chart redraws on rows and on time, at full view and zoomed.
// Prints one "name value" line a figure for bench/run.
//   history_bench RECORDS
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <unistd.h>

#include "../tools/samplegen/SampleFrames.h"
#include "config/ConfigLoad.h"
#include "core/SessionState.h"
#include "ui/KeyState.h"
#include "ui/MainWindow.h"
#include "ui/ParameterPanel.h"
#include "ui/Snapshot.h"
#include "ui/chart/HistoryChart.h"
#include "ui/open/FileSelection.h"

namespace {

using namespace zavaz3;
using Clock = std::chrono::steady_clock;

// It answers every question with a selection of `path`, so the menu's open action loads the
// capture with no dialog shown.
class PathDialog : public FileDialog {
 public:
  std::string path;
  DialogAnswer Ask(std::string_view) override { return {DialogOutcome::Selection, path}; }
};

// No key ever reads as freshly pressed.
class NoKeys : public KeyState {
 public:
  bool FreshlyDown(AsyncKey) override { return false; }
};

// It reports a start without running anything, and the Finished callback is never called.
class NoConverter : public ConverterLauncher {
 public:
  bool Start(const std::vector<std::string>&, Finished) override { return true; }
};

// VmHWM is given in kB, so dividing by 1024 gives MB. The result is 0 when the line is missing.
double PeakRssMegabytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// Passes of 40 frames 10 s apart, a pass every 95 minutes, written a piece at a time.
void WriteCapture(const std::string& path, int frames) {
  std::ofstream out(path, std::ios::binary);
  samples::Bytes piece;
  const std::int64_t start_ms = 1710028800000;  // 2024-03-10 00:00:00 UTC
  for (int n = 0; n < frames; ++n) {
    samples::Telemetry t;
    t.mission_counter = 1843200 + static_cast<std::uint32_t>(n);
    t.total_resets = 17;
    t.battery_volt = 3.8 + 0.02 * (n % 17);
    t.mcu_temp = n % 30 - 5;
    // The spike lands on frame frames / 3; with 300000 frames, frame 100000 reads 250.
    t.processor_curr = n == frames / 3 ? 250 : 40 + n % 13;  // one spike
    t.rates = {static_cast<std::int16_t>(n % 300 - 150), static_cast<std::int16_t>(n % 77),
               static_cast<std::int16_t>(-(n % 91))};
    // Frame n belongs to pass n / 40 and is slot n % 40 within it. For n = 85: 2 * 95 * 60000 + 5
    // * 10000 = 11,450,000 ms after the start.
    const std::int64_t ms = start_ms + (n / 40) * 95LL * 60000 + (n % 40) * 10000LL;
    samples::AppendKiss(piece, samples::NumericTimestampFrame(ms));
    samples::AppendKiss(piece, samples::TelemetryFrame(t));
    // The buffer is written out once it passes 1 MiB, and after the last frame, so memory stays
    // near 1 MiB whatever the frame count.
    if (piece.size() > (1 << 20) || n + 1 == frames) {
      out.write(reinterpret_cast<const char*>(piece.data()), std::streamsize(piece.size()));
      piece.clear();
    }
  }
}

// The shortest of five runs, in milliseconds.
double BestMs(const std::function<void()>& run) {
  // Starting at 1e9 ms, the first run always sets the best.
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
}

// Each zoom starts from the full view, so the levels do not add up. 120 units make one wheel
// notch, and 0 notches sends a wheel event with no movement, which leaves the full view.
void Zoom(HistoryChart& chart, double notches) {
  chart.ZoomReset();
  const QPointF centre = chart.Layout().Plot().center();
  QWheelEvent wheel(centre, chart.mapToGlobal(centre), QPoint(),
                    QPoint(0, static_cast<int>(std::lround(120 * notches))), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&chart, &wheel);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: history_bench RECORDS\n");
    return 2;
  }
  const int records = std::stoi(argv[1]);
  // This is set before QApplication is built, so the window is drawn without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("zavaz3-history-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  // The window runs inside the temporary folder, and the whole folder is removed at the end.
  std::filesystem::current_path(folder);
  const std::string capture = (folder / "history.kss").string();
  WriteCapture(capture, records);

  SessionState state;
  PathDialog dialog;
  NoKeys keys;
  NoConverter converter;
  WindowServices services;
  services.file_dialog = &dialog;
  services.key_state = &keys;
  services.converter = &converter;
  {
    MainWindow window(state, services);
    StartupSettings settings;
    // With no record limit, the store keeps all `records` frames.
    settings.max_records = RecordStore::kNoLimit;
    window.ApplySettings(settings);
    window.show();
    QCoreApplication::processEvents();

    dialog.path = capture;
    const auto start = Clock::now();
    const std::clock_t cpu_start = std::clock();
    // This triggers the open action by its object name; PathDialog then hands it the capture.
    window.findChild<QAction*>("MnuOpenKISSFile")->trigger();
    while (window.Loading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    HistoryChart& chart = *window.Panel().Chart();
    // The first chart drawing counts toward the load time.
    chart.repaint();
    std::printf("load_s %.2f\n", std::chrono::duration<double>(Clock::now() - start).count());
    // The processor time of the load: on a shared machine the steadier figure to compare.
    std::printf("load_cpu_s %.2f\n",
                static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC);
    std::printf("records %d\n", state.records.Count());
    std::printf("file_mb %.1f\n", std::filesystem::file_size(capture) / 1e6);
    std::printf("store_bytes_per_record %.1f\n",
                static_cast<double>(state.records.MemoryBytes()) / state.records.Count());

    QImage image(chart.size(), QImage::Format_RGB32);
    for (bool time_axis : {false, true}) {
      window.Panel().TimeToggle()->setChecked(time_axis);
      chart.SetTimeAxis(time_axis);
      const char* axis = time_axis ? "time" : "rows";
      // Clicks alternate between selectors 4 and 7, so each of the five runs switches the chart to
      // the other one.
      int k = 4;
      std::printf("selector_%s_ms %.2f\n", axis, BestMs([&] {
                    window.Panel().SelectorClicked(k = k == 4 ? 7 : 4);
                    chart.repaint();
                  }));
      // The redraw figure is the worst over five zoom levels, each the best of five renders.
      double worst = 0;
      for (double notches : {0.0, 5.0, 20.0, 40.0, 60.0}) {
        Zoom(chart, notches);
        worst = std::max(worst, BestMs([&] { chart.render(&image); }));
      }
      std::printf("redraw_%s_ms %.2f\n", axis, worst);
    }
  }
  std::printf("peak_rss_mb %.1f\n", PeakRssMegabytes());
  // The process leaves the folder before removing it.
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(folder);
  return 0;
}
