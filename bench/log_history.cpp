// The channel's history over a change log of 10^5 lines (10^3 in a tiny
// run), the share of the channel's own lines 1/4 or all of them; against a
// baseline that only splits the same bytes into lines.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "bench_mode.h"
#include "core/common/cp1251.h"
#include "core/common/locale_formats.h"
#include "core/passport/log_history.h"

namespace {

using namespace chanspect;

// Lines a second apart, written by `channels` running copies in turn, every
// kind of entry among them.
std::string MakeLog(std::int64_t lines, int channels) {
  const char* const names[] = {"AI_12", "AI_13", "Задвижка 1", "DI_5"};
  std::string log;
  log.reserve(static_cast<std::size_t>(lines) * 64);
  LocaleFormats formats;
  for (std::int64_t i = 0; i < lines; ++i) {
    const std::int64_t second = i;
    CivilDateTime when{2026, 1 + static_cast<int>((second / 86400 / 28) % 12),
                       1 + static_cast<int>((second / 86400) % 28), static_cast<int>((second / 3600) % 24),
                       static_cast<int>((second / 60) % 60), static_cast<int>(second % 60), 0};
    const std::string name = names[i % channels];
    std::string entry;
    switch (i % 3) {
      case 0: entry = "OPC " + name + ".HL : 100 -> 120"; break;
      case 1: entry = "DBB  " + name + ".HL : 100 -> 120"; break;
      default: entry = "СВЕРКА " + name + ".HL : записано 120, на сервере 110"; break;
    }
    log += Utf8ToCp1251(FormatLogStamp(when, formats) + " : " + entry) + "\r\n";
  }
  return log;
}

std::int64_t Lines() { return bench::TinyRun() ? 1000 : 100000; }

void BM_ChannelHistory(benchmark::State& state) {
  const std::string log = MakeLog(Lines(), static_cast<int>(state.range(0)));
  const LocaleFormats formats;
  std::size_t found = 0;
  for (auto _ : state) {
    const auto history = ChannelHistory(log, "AI_12", formats);
    found = history.size();
    benchmark::DoNotOptimize(history.data());
  }
  state.counters["lines"] = static_cast<double>(Lines());
  state.counters["found"] = static_cast<double>(found);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(log.size()));
}
// 4: a quarter of the lines are the channel's; 1: every line is.
BENCHMARK(BM_ChannelHistory)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond)
    ->MinTime(bench::MinSeconds(0.5));

// What any reading of the log costs: finding the line ends.
void BM_SplitLinesOnly(benchmark::State& state) {
  const std::string log = MakeLog(Lines(), 4);
  for (auto _ : state) {
    std::size_t lines = 0;
    for (std::string_view rest = log; !rest.empty();) {
      const std::size_t end = rest.find('\n');
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(log.size()));
}
BENCHMARK(BM_SplitLinesOnly)->Unit(benchmark::kMillisecond)->MinTime(bench::MinSeconds(0.5));

}  // namespace

BENCHMARK_MAIN();
