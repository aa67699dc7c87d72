// Record search throughput over generated project files in the page cache,
// against a baseline that reads the same file in 32 KiB blocks and scans each
// with memmem; and the search's peak memory for two file sizes, each measured
// in a fresh process. Also holds the benchmark program's main.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "adapters/posix/posix_project_file.h"
#include "bench_mode.h"
#include "core/project/channel_record.h"
#include "project_image.h"

extern char** environ;

namespace {

using chanspect::FindChannelRecord;
using chanspect::PosixProjectFileSystem;

constexpr const char* kName = "AI_12";

struct SearchFile {
  std::filesystem::path path;
  std::uint64_t size = 0;
  std::int64_t target = 0;
};

std::vector<SearchFile>& Files() {
  static std::vector<SearchFile> files;
  return files;
}

// Text-like noise, a record of AI_120, AI_121, ... (each holding the name)
// every 64 KiB, "AI_12 " at 4 KiB, and the channel itself 4 KiB before the end.
SearchFile Generate(const std::filesystem::path& folder, std::uint64_t mebibytes) {
  SearchFile f;
  f.size = mebibytes << 20;
  f.path = folder / ("chanspect-bench-" + std::to_string(mebibytes) + "M.dat");
  f.target = static_cast<std::int64_t>(f.size - 4096);
  chanspect::tools::ChannelRecord target;
  target.name = kName;
  auto records = chanspect::tools::OtherChannels(
      kName, static_cast<std::size_t>(f.size / 65536 - 1), 1000, 65536);
  records.push_back({static_cast<std::uint64_t>(f.target), target});
  chanspect::tools::WriteLargeImage(f.path, f.size, records);
  // An early occurrence that ends with a blank, not a zero byte (a longer
  // stored name such as "AI_12 резерв"): the search must not stop there, so
  // it reads to the zero-ended record near the end, its worst case.
  std::FILE* file = std::fopen(f.path.c_str(), "r+b");
  if (file == nullptr || std::fseek(file, 4096, SEEK_SET) != 0 ||
      std::fwrite("AI_12 ", 1, 6, file) != 6 || std::fclose(file) != 0) {
    throw std::runtime_error("cannot patch " + f.path.string());
  }
  return f;
}

void WarmPageCache(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::vector<char> block(1 << 20);
  while (::read(fd, block.data(), block.size()) > 0) {
  }
  ::close(fd);
}

void BM_FindChannelRecord(benchmark::State& state) {
  const SearchFile& f = Files().at(static_cast<std::size_t>(state.range(0)));
  PosixProjectFileSystem files;
  for (auto _ : state) {
    chanspect::OpenResult opened = files.OpenForReading(f.path);
    const std::int64_t found = FindChannelRecord(*opened.file, kName);
    if (found != f.target) state.SkipWithError("wrong offset");
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.size));
}

// What any search must at least do: read every block and look for the name
// in it (all occurrences, since the first ones belong to longer names).
void BM_BaselineReadAndMemmem(benchmark::State& state) {
  const SearchFile& f = Files().at(static_cast<std::size_t>(state.range(0)));
  std::array<char, 32768> block{};
  const std::size_t length = std::strlen(kName);
  for (auto _ : state) {
    const int fd = ::open(f.path.c_str(), O_RDONLY);
    std::size_t hits = 0;
    ssize_t got = 0;
    while ((got = ::read(fd, block.data(), block.size())) > 0) {
      const char* at = block.data();
      const char* end = at + got;
      while (const void* hit = ::memmem(at, static_cast<std::size_t>(end - at), kName, length)) {
        ++hits;
        at = static_cast<const char*>(hit) + 1;
      }
    }
    ::close(fd);
    benchmark::DoNotOptimize(hits);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.size));
}

// Wall-clock rates: the reads are part of the work.
BENCHMARK(BM_BaselineReadAndMemmem)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(chanspect::bench::MinSeconds(3))
    ->UseRealTime();
BENCHMARK(BM_FindChannelRecord)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(chanspect::bench::MinSeconds(3))->UseRealTime();

long PeakRssKiB(const std::filesystem::path& file) {
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string probe = "--rss-probe";
  std::string path = file.string();
  char* argv[] = {self.data(), probe.data(), path.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return usage.ru_maxrss;
}

// Peak memory of a whole search in a fresh process, for the 64 MiB and the
// 512 MiB file: it must not grow with the file.
void BM_SearchPeakRss(benchmark::State& state) {
  const SearchFile& f = Files().at(static_cast<std::size_t>(state.range(0)));
  long kib = 0;
  for (auto _ : state) kib = PeakRssKiB(f.path);
  if (kib < 0) state.SkipWithError("probe failed");
  state.counters["file_MiB"] = static_cast<double>(f.size >> 20);
  state.counters["maxrss_KiB"] = static_cast<double>(kib);
}
BENCHMARK(BM_SearchPeakRss)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

int RssProbe(const char* path) {
  PosixProjectFileSystem files;
  chanspect::OpenResult opened = files.OpenForReading(path);
  if (!opened.file) return 1;
  return FindChannelRecord(*opened.file, kName) >= 0 ? 0 : 1;
}

}  // namespace

namespace chanspect::bench {
int OneSaveForTracing(bool viewH);
}

// bench_project [benchmark flags]
// bench_project --one-save F|H   one whole save between two marker calls
//                                access("chanspect-save-begin"/"-end"), for
//                                strace -f to count its system calls
int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--rss-probe") == 0) return RssProbe(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--one-save") == 0) {
    return chanspect::bench::OneSaveForTracing(std::strcmp(argv[2], "H") == 0);
  }

  const char* folderEnv = std::getenv("CHANSPECT_BENCH_DIR");
  const std::filesystem::path folder = folderEnv != nullptr
                                           ? std::filesystem::path(folderEnv)
                                           : std::filesystem::temp_directory_path();
  const bool tiny = chanspect::bench::TinyRun();
  for (std::uint64_t mebibytes : {tiny ? 1u : 64u, tiny ? 2u : 512u}) {
    Files().push_back(Generate(folder, mebibytes));
    WarmPageCache(Files().back().path);
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  for (const auto& f : Files()) std::filesystem::remove(f.path);
  return 0;
}
