// SPDX-License-Identifier: GPL-3.0-or-later
// The window driven offscreen: a full KISS load from the menu command to the refreshed panel and
// chart, selector clicks and a live-style refresh at the record limit, and the memory it takes.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "../tools/samplegen/SampleFrames.h"
#include "ExampleLimits.h"
#include "core/SessionState.h"
#include "ui/KeyState.h"
#include "ui/MainWindow.h"
#include "ui/ParameterPanel.h"
#include "ui/Snapshot.h"
#include "ui/WindowHooks.h"
#include "ui/alarms/WindowAlarms.h"
#include "ui/chart/HistoryChart.h"
#include "ui/open/FileSelection.h"

namespace {

using namespace zavaz3;

// Answers every file question with a selection of `path`, so the open command from the menu reads
// whatever capture `Load` set, with no user in the loop.
class PathDialog : public FileDialog {
 public:
  std::string path;
  DialogAnswer Ask(std::string_view) override { return {DialogOutcome::Selection, path}; }
};

// Shift pressed afresh for every click while `group` is set.
class BenchKeys : public KeyState {
 public:
  // Only the three-series click benchmark sets this, and it clears it afterwards, so every other
  // benchmark sees plain clicks.
  bool group = false;
  bool FreshlyDown(AsyncKey key) override { return group && key == AsyncKey::Shift; }
};

// Reports a started conversion and never calls `Finished`, so the window never runs an outside
// converter.
class NoConverter : public ConverterLauncher {
 public:
  bool Start(const std::vector<std::string>&, Finished) override { return true; }
};

// The kernel gives VmRSS in kB, so dividing by 1024 gives MB: "VmRSS:   51200 kB" parses as 51200
// (stod stops at the space) and becomes 50.0. Returns 0 when no such line exists.
double RssMegabytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

std::string WriteCapture(const std::filesystem::path& folder, int frames) {
  // The empty picture keeps the capture to telemetry frames. The frame count in the file name
  // keeps the full, one-less and past captures apart.
  const samples::Bytes bytes = samples::BenchCapture(frames, {});
  const std::string path = (folder / ("bench-" + std::to_string(frames) + ".kss")).string();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

// Holds the state and the fake services that the window borrows by pointer. `window` stays null
// until main sets it, and `Load` and `Paint` need it set.
struct Bench {
  SessionState state;
  PathDialog dialog;
  BenchKeys keys;
  NoConverter converter;
  MainWindow* window = nullptr;

  // Opens the capture from the menu and lets events run until it is read, as a user waits.
  void Load(const std::string& path) {
    dialog.path = path;
    // Triggers the action by its object name, so the timed path is the same as a menu click,
    // dialog answer included.
    window->findChild<QAction*>("MnuOpenKISSFile")->trigger();
    while (window->Loading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Painting before returning puts the chart's first draw inside the measured load time.
    Paint();
  }
  // Draws the chart now, as the next paint event would.
  void Paint() { window->Panel().Chart()->repaint(); }
};

// The lambdas hold `b` by reference and the paths by value, so `b` must live until
// `RunSpecifiedBenchmarks` returns, as it does in main.
void Register(Bench& b, const std::string& full, const std::string& one_less,
              const std::string& past) {
  auto tab = [&b](int index) {
    b.window->findChild<QTabWidget*>("SSTab1")->setCurrentIndex(index);
  };
  benchmark::RegisterBenchmark("BM_KissLoadFromMenu_32767",
                               [&b, full, tab](benchmark::State& s) {
                                 tab(0);
                                 for (auto _ : s) b.Load(full);
                                 s.counters["records"] = b.state.records.Count();
                                 s.counters["goal_ms"] = 1000;
                               })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  // Index 2 keeps the info tab in front while loading. Index 0 is restored afterwards so the
  // benchmarks that follow start on the first tab.
  benchmark::RegisterBenchmark("BM_KissLoadFromMenu_32767_InfoTabInFront",
                               [&b, full, tab](benchmark::State& s) {
                                 tab(2);
                                 for (auto _ : s) b.Load(full);
                                 tab(0);
                                 s.counters["goal_ms"] = 1000;
                               })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  // Twenty times the record limit: the frames past it are refused, and the load must keep its
  // pace and its progress bar. The bar's value is sampled by a timer while the load runs.
  benchmark::RegisterBenchmark(
      "BM_KissLoadPastTheLimit",
      [&b, past, tab](benchmark::State& s) {
        tab(0);
        auto* bar = b.window->findChild<QProgressBar*>("ProgressBar1");
        QTimer sampler;
        int samples = 0;
        int moving = 0;
        int last = -1;
        // The timer fires only while `Load` spins the event loop. A sample counts as a move when
        // the visible bar rose both above the last sample and above its minimum.
        QObject::connect(&sampler, &QTimer::timeout, [&] {
          ++samples;
          if (bar->isVisible() && bar->value() > last && bar->value() > bar->minimum()) ++moving;
          last = bar->value();
        });
        sampler.start(5);
        for (auto _ : s) {
          // Resetting `last` lets the first rise of each new load count, even though the previous
          // load left the bar high.
          last = -1;
          b.Load(past);
        }
        // kIsRate divides by elapsed time, so file megabytes times iterations becomes megabytes
        // per second.
        s.counters["MB_per_s"] = benchmark::Counter(
            static_cast<double>(std::filesystem::file_size(past)) / 1e6 * s.iterations(),
            benchmark::Counter::kIsRate);
        s.counters["bar_moves_per_load"] = static_cast<double>(moving) / s.iterations();
        s.counters["samples"] = samples;
      })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(2);
  benchmark::RegisterBenchmark("BM_SelectorClick_32767", [&b, full](benchmark::State& s) {
    b.Load(full);  // whatever ran before, or nothing when a filter picked this one
    b.keys.group = false;
    for (auto _ : s) {
      // Column 4 is the same single series that the zoomed bar and line redraws chart.
      b.window->Panel().SelectorClicked(4);
      b.Paint();
    }
    s.counters["goal_ms"] = 10;
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_SelectorClickThreeSeries_32767", [&b,
                                                                     full](benchmark::State& s) {
    b.Load(full);
    b.keys.group = true;
    for (auto _ : s) {
      b.window->Panel().SelectorClicked(10);
      b.Paint();
    }
    b.keys.group = false;
    s.counters["goal_ms"] = 15;
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LiveRefresh_32766", [&b, one_less](benchmark::State& s) {
    // One record short of the limit leaves the store with room, so the live refresh runs on nearly
    // full data without refusing frames.
    b.Load(one_less);
    b.window->Panel().SelectorClicked(4);
    for (auto _ : s) {
      b.window->Hooks().PanelRefreshLive();
      b.Paint();
    }
    s.counters["records"] = b.state.records.Count();
    s.counters["goal_ms"] = 20;
  })->Unit(benchmark::kMillisecond);
}

enum class ChartKind { Bars, Lines, ThreeSeries };

// Shows `rows` rows around the middle of the chart, as one turn of the wheel over its centre.
void ZoomToRows(HistoryChart& chart, int rows) {
  // Resetting first makes `Zoom().Count()` the full row count, so the notch count below starts
  // from the whole chart.
  chart.ZoomReset();
  const QPointF centre = chart.Layout().Plot().center();
  // Each notch is taken to shrink the view by 1.25. For 32767 rows in view and 100 wanted,
  // ln(327.67)/ln(1.25) ≈ 25.96 notches, giving an angle delta of 3115.
  const double notches =
      std::log(static_cast<double>(chart.Zoom().Count()) / rows) / std::log(1.25);
  QWheelEvent wheel(centre, chart.mapToGlobal(centre), QPoint(),
                    QPoint(0, static_cast<int>(std::lround(120 * notches))), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  // `sendEvent` delivers synchronously, so the zoom is in place before the first render.
  QApplication::sendEvent(&chart, &wheel);
}

// A zoomed chart of all 32767 records drawn into an image of the chart's size in the window.
void RegisterZoomedRedraws(Bench& b, const std::string& full) {
  static constexpr struct {
    const char* name;
    ChartKind kind;
  } kKinds[] = {{"bars", ChartKind::Bars},
                {"lines", ChartKind::Lines},
                {"three_series", ChartKind::ThreeSeries}};
  static constexpr struct {
    const char* name;
    int rows;
  } kViews[] = {{"middle_third", RecordStore::kMaxRecords / 3}, {"100_rows", 100}};
  for (const auto& kind : kKinds) {
    for (const auto& view : kViews) {
      const std::string name = std::string("BM_ZoomedChartRedraw/") + kind.name + "/" + view.name;
      benchmark::RegisterBenchmark(name.c_str(), [&b, full, kind, view](benchmark::State& s) {
        // A full store left by an earlier benchmark is reused, so only the first zoomed redraw, or
        // one picked alone by a filter, pays for a load.
        if (b.state.records.Count() != RecordStore::kMaxRecords) b.Load(full);
        HistoryChart& chart = *b.window->Panel().Chart();
        if (kind.kind == ChartKind::ThreeSeries) {
          // Columns 10, 11 and 12 are the three series, matching the three-series selector click
          // on 10.
          chart.ChartThreeSeries(b.state.records, 10, 11, 12);
        } else {
          chart.ChartSingleSeries(b.state.records, 4, kind.kind == ChartKind::Bars);
        }
        ZoomToRows(chart, view.rows);
        // Rendering into an image of the chart's own size measures drawing alone, without waiting
        // for the offscreen screen.
        QImage image(chart.size(), QImage::Format_RGB32);
        for (auto _ : s) chart.render(&image);
        s.counters["rows_in_view"] = chart.Zoom().Count();
        s.counters["goal_ms"] = 16;
      })->Unit(benchmark::kMillisecond);
    }
  }
}

// Last, as it gives the window limits for good: the same load with the example limits checked.
void RegisterLoadWithLimits(Bench& b, const std::string& full) {
  benchmark::RegisterBenchmark("BM_KissLoadFromMenu_32767_WithLimits",
                               [&b, full](benchmark::State& s) {
                                 // Limits are installed once. A second run of this benchmark
                                 // reuses the window's alarms.
                                 if (b.window->Alarms() == nullptr)
                                   b.window->UseLimits(bench::ExampleLimits());
                                 if (b.window->Alarms()->History().Limits().Empty()) {
                                   s.SkipWithError("the example limits were not found");
                                 }
                                 b.window->findChild<QTabWidget*>("SSTab1")->setCurrentIndex(0);
                                 for (auto _ : s) b.Load(full);
                                 s.counters["goal_ms"] = 1000;
                               })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
}

}  // namespace

int main(int argc, char* argv[]) {
  // This must be set before `QApplication` is built, so the window needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // `QApplication` removes the Qt options from argv first, and `benchmark::Initialize` then takes
  // its flags from what is left.
  benchmark::Initialize(&argc, argv);

  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("zavaz3-window-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);  // the camera picture is written to the working folder

  Bench b;
  WindowServices services;
  services.file_dialog = &b.dialog;
  services.key_state = &b.keys;
  services.converter = &b.converter;
  // The window borrows `b.state` and the services. `b` is declared first and so outlives the
  // window.
  MainWindow window(b.state, services);
  b.window = &window;
  window.show();
  // Lets the shown window settle before the idle memory reading.
  QCoreApplication::processEvents();
  const double idle = RssMegabytes();

  const std::string full = WriteCapture(folder, RecordStore::kMaxRecords);
  const std::string one_less = WriteCapture(folder, RecordStore::kMaxRecords - 1);
  // Twenty times the limit makes most frames refused, which the past-the-limit benchmark depends
  // on.
  const std::string past = WriteCapture(folder, 20 * RecordStore::kMaxRecords);
  Register(b, full, one_less, past);
  RegisterZoomedRedraws(b, full);
  // Registration order is run order, so the limits benchmark runs last.
  RegisterLoadWithLimits(b, full);
  benchmark::RunSpecifiedBenchmarks();

  // Loading again guarantees a full, charted store for the memory reading, whichever benchmarks a
  // filter ran.
  b.Load(full);
  const double loaded = RssMegabytes();
  std::printf("RSS idle: %.1f MB (goal < 50 MB)\n", idle);
  std::printf("RSS with %d records loaded and charted: %.1f MB (goal < 100 MB)\n",
              b.state.records.Count(), loaded);
  benchmark::Shutdown();
  // Leaves the working folder before deleting it.
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(folder);
  return 0;
}
