// Wall time from process start to exit for the passport (connect, 21 reads,
// record load, window shown, close handling) through the program's own
// wiring, and for a one-label Qt window, in one run.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_mode.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

int Run(const std::vector<std::string>& argv, const fs::path& cwd = {}) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const fs::path old = fs::current_path();
  if (!cwd.empty()) fs::current_path(cwd);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (!cwd.empty()) fs::current_path(old);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A demo folder of its own: the executable with its settings, project file,
// units list and simulator state.
const fs::path& DemoFolder() {
  static const fs::path folder = [] {
    fs::path dir = fs::temp_directory_path() / ("chanspect-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::copy_file(DEMO_OPCSIM, dir / "opcsim.json", fs::copy_options::overwrite_existing);
    if (Run({PROJGEN_BIN, "--demo", dir.string()}) != 0) throw std::runtime_error("projgen failed");
    std::ofstream ini(dir / "chanspect.INI", std::ios::binary);
    ini << "[Options]\r\nTMProject=" << (dir / "project.dat").string() << "\r\nLog=0\r\nOpcSimulator=opcsim.json\r\n";
    return dir;
  }();
  return folder;
}

void BM_OneLabelQtWindow(benchmark::State& state) {
  for (auto _ : state) {
    if (Run({EMPTY_WINDOW_BIN}) != 0) state.SkipWithError("baseline failed");
  }
}

void BM_PassportStartup(benchmark::State& state) {
  const fs::path exe = DemoFolder() / "chanspect";
  for (auto _ : state) {
    if (Run({OPEN_CLOSE_BIN, exe.string(), "AI_12"}) != 0) state.SkipWithError("chanspect failed");
  }
}

BENCHMARK(BM_OneLabelQtWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(chanspect::bench::MinSeconds(3.0));
BENCHMARK(BM_PassportStartup)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(chanspect::bench::MinSeconds(3.0));

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(fs::temp_directory_path() / ("chanspect-bench-" + std::to_string(getpid())), ec);
  return 0;
}
