// The trend window's chart at archive sizes: replots of a 10^7-point step
// curve and of ten 10^6-point ones, pans and zooms of the 10^7 one, and the
// memory per point of the window's curves. Baseline for the replots: the
// same window holding 10^3 points, in the same run (what a replot costs
// whatever the data). Run offscreen.

#include <QApplication>
#include <qcustomplot.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>


#include "bench_mode.h"
#include "core/common/ole_date.h"
#include "core/passport/passport.h"
#include "core/trend/trend_extras.h"
#include "gui/trend_window.h"
#include "support/fake_archive.h"
#include "support/memory_exchange_store.h"

namespace {

using chanspect::TrendPoint;
using chanspect::bench::HeapInUse;
using chanspect::bench::MinSeconds;
using chanspect::bench::TinyRun;

// A row every 10 s: set-point steps with noise.
std::vector<TrendPoint> Steps(int points, unsigned seed) {
  std::vector<TrendPoint> out(static_cast<std::size_t>(points));
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, 0.4);
  double level = 50.0;
  for (int i = 0; i < points; ++i) {
    if (i % 5000 == 0) level = 20.0 + (i / 5000 % 7) * 10.0;
    out[static_cast<std::size_t>(i)] = {45000.0 + 10.0 * i / 86400.0, level + noise(random)};
  }
  return out;
}

// The trend window as the user has it (767 x 471, steps, legend), with
// `curves` curves of `points` points each, all in view.
struct Window {
  chanspect::Passport passport;
  chanspect::test::FakeArchive archive;
  chanspect::test::MemoryExchangeStore exchange;
  chanspect::TrendState state;
  std::unique_ptr<chanspect::TrendWindow> window;

  Window(int points, int curves) {
    window = std::make_unique<chanspect::TrendWindow>(
        state, archive, chanspect::ArchiveSetup{"DSN=bench", [] { return true; }},
        chanspect::TrendFormSetup{passport, chanspect::LocaleFormats{},
                                  chanspect::IniFile(std::filesystem::path("bench.INI")),
                                  [] { return 45000.0; }},
        exchange);
    window->resize(767, 471);
    window->SetAxisRange(0, 100);
    for (int c = 0; c < curves; ++c) {
      chanspect::TrendSeries& series = state.curves[static_cast<std::size_t>(c)].points;
      const int curve = window->AddCurve(series);
      window->SetCurveStairs(curve, true);
      series.Take(Steps(points, 7u + static_cast<unsigned>(c)));
      window->ShowPoints(curve);
    }
    window->SetTimeRange(45000.0, 45000.0 + 10.0 * points / 86400.0);
    chart()->replot(QCustomPlot::rpImmediateRefresh);
  }
  QCustomPlot* chart() const { return window->chart(); }
};

void Replot(benchmark::State& state) {
  const Window w(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) w.chart()->replot(QCustomPlot::rpImmediateRefresh);
  state.counters["points"] = static_cast<double>(state.range(0) * state.range(1));
}

// Each replot after the view moved: a pan by 1 % of the range, or a zoom in
// and out by 10 % around the middle.
void PanAndZoom(benchmark::State& state) {
  const Window w(static_cast<int>(state.range(0)), 1);
  QCustomPlot* chart = w.chart();
  const bool zoom = state.range(1) != 0;
  int step = 0;
  for (auto _ : state) {
    const QCPRange range = chart->xAxis->range();
    if (zoom) {
      chart->xAxis->scaleRange(step % 2 == 0 ? 0.9 : 1.0 / 0.9, range.center());
    } else {
      chart->xAxis->moveRange((step % 2 == 0 ? 1 : -1) * range.size() * 0.01);
    }
    ++step;
    chart->replot(QCustomPlot::rpImmediateRefresh);
  }
  state.SetLabel(zoom ? "zoom" : "pan");
}

// The statistics of the whole 10^6-point curve in view, as the panel
// computes them after each zoom or pan; baseline: one plain pass summing the
// values of the same points.
void Statistics(benchmark::State& state) {
  const Window w(static_cast<int>(state.range(0)), 1);
  const chanspect::TrendSeries& series = w.window->Series(0);
  const std::size_t n = series.size();
  const chanspect::PassportLimits limits{100, 90, 80, 20, 10, 0};
  const double from = series[0].x, to = series[n - 1].x;
  for (auto _ : state) {
    if (state.range(1) == 0) {
      double sum = 0;
      for (std::size_t i = 0; i < n; ++i) sum += series[i].y;
      benchmark::DoNotOptimize(sum);
    } else {
      const auto stats = chanspect::StepStatistics(
          n, [&](std::size_t i) { return series[i].x; }, [&](std::size_t i) { return series[i].y; },
          from, to, limits);
      benchmark::DoNotOptimize(stats.mean);
    }
  }
  state.SetLabel(state.range(1) == 0 ? "baseline: plain sum" : "step statistics");
}

// The window's heap per point once a curve is loaded and drawn, and its
// peak while the points arrive as a load hands them over (one batch).
void MemoryPerPoint(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  for (auto _ : state) {
    malloc_trim(0);
    const std::size_t before = HeapInUse();
    std::size_t peak = 0;
    {
      Window w(0, 0);
      chanspect::TrendSeries& series = w.state.curves[0].points;
      const int curve = w.window->AddCurve(series);
      series.Take(Steps(points, 7));
      w.window->ShowPoints(curve);
      peak = HeapInUse();
      w.window->SetTimeRange(45000.0, 45000.0 + 10.0 * points / 86400.0);
      w.chart()->replot(QCustomPlot::rpImmediateRefresh);
      const std::size_t held = HeapInUse();
      state.counters["bytes_per_point"] =
          static_cast<double>(held - before) / static_cast<double>(points);
      state.counters["peak_bytes_per_point"] =
          static_cast<double>(std::max(peak, held) - before) / static_cast<double>(points);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int big = TinyRun() ? 20000 : 1000000;
  const int huge = TinyRun() ? 50000 : 10000000;
  benchmark::RegisterBenchmark("Replot/baseline", Replot)->Args({1000, 1})
      ->Unit(benchmark::kMillisecond)->MinTime(MinSeconds(1.0));
  benchmark::RegisterBenchmark("Replot/steps", Replot)->Args({huge, 1})->Args({big, 10})
      ->Unit(benchmark::kMillisecond)->MinTime(MinSeconds(1.0));
  benchmark::RegisterBenchmark("PanAndZoom", PanAndZoom)
      ->Args({huge, 0})->Args({huge, 1})->Unit(benchmark::kMillisecond)->MinTime(MinSeconds(2.0));
  benchmark::RegisterBenchmark("Statistics", Statistics)
      ->Args({big, 0})->Args({big, 1})->Unit(benchmark::kMillisecond)->MinTime(MinSeconds(1.0));
  benchmark::RegisterBenchmark("MemoryPerPoint", MemoryPerPoint)->Arg(big)->Iterations(1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
