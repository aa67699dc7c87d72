// The trend window's chart at archive sizes: a replot of a 10^6-point step
// curve, pans and zooms of a 10^7-point one, and the chart's memory per point.
// Baseline for the replots: the same chart holding 10^3 points, in the same
// run (what a replot costs whatever the data). Run offscreen.

#include <QApplication>
#include <qcustomplot.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#include <malloc.h>

#include "bench_mode.h"

namespace {

using chanspect::bench::MinSeconds;
using chanspect::bench::TinyRun;

std::size_t HeapInUse() { return mallinfo2().uordblks; }

// A trend as the window draws it: 640 x 471, date-time axis, steps, legend.
std::unique_ptr<QCustomPlot> Chart(int points) {
  auto chart = std::make_unique<QCustomPlot>();
  chart->resize(640, 471);
  chart->legend->setVisible(true);
  auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
  ticker->setDateTimeFormat(QStringLiteral("hh:mm:ss\ndd.MM.yyyy"));
  chart->xAxis->setTicker(ticker);
  QCPGraph* graph = chart->addGraph();
  graph->setAdaptiveSampling(true);
  graph->setLineStyle(QCPGraph::lsStepLeft);
  QVector<double> keys(points);
  QVector<double> values(points);
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0.0, 0.4);
  double level = 50.0;
  for (int i = 0; i < points; ++i) {
    keys[i] = 1.7e9 + 10.0 * i;  // a row every 10 s
    if (i % 5000 == 0) level = 20.0 + (i / 5000 % 7) * 10.0;
    values[i] = level + noise(random);
  }
  graph->setData(keys, values, true);
  chart->xAxis->setRange(keys.front(), keys.back());
  chart->yAxis->setRange(0, 100);
  chart->replot(QCustomPlot::rpImmediateRefresh);
  return chart;
}

void Replot(benchmark::State& state) {
  const auto chart = Chart(static_cast<int>(state.range(0)));
  for (auto _ : state) chart->replot(QCustomPlot::rpImmediateRefresh);
  state.counters["points"] = static_cast<double>(state.range(0));
}

// Each replot after the view moved: a pan by 1 % of the range, or a zoom in
// and out by 10 % around the middle.
void PanAndZoom(benchmark::State& state) {
  const auto chart = Chart(static_cast<int>(state.range(0)));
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

void MemoryPerPoint(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  for (auto _ : state) {
    malloc_trim(0);
    const std::size_t before = HeapInUse();
    const auto chart = Chart(points);
    const std::size_t with = HeapInUse();
    benchmark::DoNotOptimize(chart.get());
    state.counters["bytes_per_point"] =
        static_cast<double>(with - before) / static_cast<double>(points);
  }
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int big = TinyRun() ? 20000 : 1000000;
  const int huge = TinyRun() ? 50000 : 10000000;
  benchmark::RegisterBenchmark("Replot/baseline", Replot)->Arg(1000)->Unit(benchmark::kMillisecond)
      ->MinTime(MinSeconds(1.0));
  benchmark::RegisterBenchmark("Replot/steps", Replot)->Arg(big)->Unit(benchmark::kMillisecond)
      ->MinTime(MinSeconds(1.0));
  benchmark::RegisterBenchmark("PanAndZoom", PanAndZoom)
      ->Args({huge, 0})->Args({huge, 1})->Unit(benchmark::kMillisecond)->MinTime(MinSeconds(2.0));
  benchmark::RegisterBenchmark("MemoryPerPoint", MemoryPerPoint)->Arg(big)->Iterations(1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
