// The trend's archive load over real drivers, SQLite (libsqliteodbc) and
// PostgreSQL (psqlodbc on a throwaway cluster), each against a raw ODBC fetch
// of the period query into column-bound arrays of the same length, on a
// connection of its own as the load's, in the same run:
//   - a load of 10^6 rows in the period (the curve, the earlier value at the
//     start, the closing point);
//   - the memory per point of the loaded curve, held in a series as the trend
//     window holds it, and the peak through the load and the handing over,
//     beside the peak the driver alone takes delivering the same rows;
//   - opening a 1-day trend with 1 day, 1 month and 1 year of history every
//     10 s behind the period, and a day without rows after a year of it:
//     time and rows fetched, the look-back for the value in force included.
// The ratios are printed at the end. CHANSPECT_BENCH_TINY: 10^3 rows, and a
// row every 1000 s behind the 1-day periods.

#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "adapters/odbc/odbc_archive_source.h"
#include "archive_fill.h"
#include "bench_mode.h"
#include "core/common/cp1251.h"
#include "core/common/ole_date.h"
#include "core/passport/notifier.h"
#include "core/trend/archive_sql.h"
#include "core/trend/trend_archive.h"
#include "core/trend/trend_series.h"
#include "single_curve_view.h"

namespace {

using namespace chanspect;
using bench::HeapInUse;
using test::ArchiveFiller;

enum Engine : int { kSqlite = 0, kPostgres = 1 };
const char* const kEngineNames[] = {"sqlite", "postgres"};

struct Bed {
  std::filesystem::path folder;
  std::string connection[2];
  long long rows = 0;
  double periodStart = 0.0;
  double periodEnd = 0.0;
};

Bed& TheBed() {
  static Bed bed;
  return bed;
}

double Jan1(int year) { return ToOleDate({year, 1, 1, 0, 0, 0, 0}); }

// The trend window's side of a load: the curve's points stay in the state's
// series, as the window's do; the heap is sampled whenever they change.
class BenchView : public chanspect::tools::SingleCurveView {
 public:
  void ShowPoints(int) override {
    if (sampleHeap) peak = std::max(peak, HeapInUse());
  }

  std::size_t peak = 0;
  // mallinfo2 walks the heap: off where only time counts.
  bool sampleHeap = true;
};

// Samples the heap after each batch, so the peak of a load counts what the
// driver holds of the result while it is read; counts the rows fetched.
class SamplingSource : public ArchiveSource {
 public:
  explicit SamplingSource(std::size_t& peak) : peak_(peak) {}
  long long rows = 0;
  bool sampleHeap = true;
  std::unique_ptr<ArchiveLink> Connect(const std::string& connectionString) override {
    return std::make_unique<Link>(inner_.Connect(connectionString), peak_, rows, sampleHeap);
  }

 private:
  class Cursor : public ArchiveCursor {
   public:
    Cursor(std::unique_ptr<ArchiveCursor> inner, std::size_t& peak, long long& rows, bool sample)
        : inner_(std::move(inner)), peak_(peak), rows_(rows), sample_(sample) {}
    std::optional<std::int64_t> RowCount() override { return inner_->RowCount(); }
    ArchiveRows Fetch() override {
      ArchiveRows rows = inner_->Fetch();
      if (sample_) peak_ = std::max(peak_, HeapInUse());
      rows_ += static_cast<long long>(rows.size());
      return rows;
    }

   private:
    std::unique_ptr<ArchiveCursor> inner_;
    std::size_t& peak_;
    long long& rows_;
    bool sample_;
  };
  class Link : public ArchiveLink {
   public:
    Link(std::unique_ptr<ArchiveLink> inner, std::size_t& peak, long long& rows, bool sample)
        : inner_(std::move(inner)), peak_(peak), rows_(rows), sample_(sample) {}
    std::unique_ptr<ArchiveCursor> Query(const std::string& sql) override {
      return std::make_unique<Cursor>(inner_->Query(sql), peak_, rows_, sample_);
    }
    void Cancel() noexcept override { inner_->Cancel(); }

   private:
    std::unique_ptr<ArchiveLink> inner_;
    std::size_t& peak_;
    long long& rows_;
    bool sample_;
  };

  OdbcArchiveSource inner_;
  std::size_t& peak_;
};

class SilentNotifier : public Notifier {
 public:
  void Show(MessageKind, std::string_view, bool) override {}
  bool AskToGoOn(std::string_view) override { return true; }
};

// The baseline: the ODBC calls a load makes, with nothing done to the rows.
class RawOdbc {
 public:
  explicit RawOdbc(const std::string& connection) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    std::u16string text = Utf8ToUtf16(connection);
    if (!SQL_SUCCEEDED(SQLDriverConnectW(dbc_, nullptr, reinterpret_cast<SQLWCHAR*>(text.data()),
                                         SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))) {
      throw std::runtime_error("raw connect failed");
    }
  }
  ~RawOdbc() {
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }

  // Rows read. With `peak`, the heap's highest mark after the query and
  // after each batch: what the driver itself holds while it delivers.
  long long Fetch(const std::string& sql, double& sum, std::size_t* peak = nullptr) {
    const std::size_t n = OdbcArchiveSource::kDefaultRowsPerFetch;
    std::vector<SQL_TIMESTAMP_STRUCT> stamps(n);
    std::vector<double> values(n);
    std::vector<SQLLEN> stampInd(n), valueInd(n);
    SQLULEN fetched = 0;
    SQLHSTMT st = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st);
    std::u16string text = Utf8ToUtf16(sql);
    if (!SQL_SUCCEEDED(SQLExecDirectW(st, reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS))) {
      throw std::runtime_error("raw query failed");
    }
    SQLSetStmtAttrW(st, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN),
                    0);
    SQLSetStmtAttrW(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(n), 0);
    SQLSetStmtAttrW(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLBindCol(st, 1, SQL_C_TYPE_TIMESTAMP, stamps.data(), sizeof(SQL_TIMESTAMP_STRUCT),
               stampInd.data());
    SQLBindCol(st, 3, SQL_C_DOUBLE, values.data(), sizeof(double), valueInd.data());
    long long rows = 0;
    if (peak != nullptr) *peak = std::max(*peak, HeapInUse());
    while (SQL_SUCCEEDED(SQLFetch(st))) {
      for (SQLULEN i = 0; i < fetched; ++i) sum += values[i] + stamps[i].second;
      rows += static_cast<long long>(fetched);
      if (peak != nullptr) *peak = std::max(*peak, HeapInUse());
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return rows;
  }

 private:
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
};

TrendState StateFor(const char* channel, double start, double end) {
  TrendState state;
  state.channels[0] = {channel, channel, "", 0.0, 100.0};
  state.curves[0].index = 0;
  state.periodStart = start;
  state.periodEnd = end;
  return state;
}

// A raw fetch of `sql` on a connection of its own per iteration; with
// `measurePeak`, also the heap the driver alone takes while it delivers.
void RawFetch(benchmark::State& state, const std::string& sql, const std::string& label,
              bool measurePeak) {
  const Bed& bed = TheBed();
  const auto engine = static_cast<Engine>(state.range(0));
  long long rows = 0;
  double sum = 0;
  double peak = 0;
  for (auto _ : state) {
    const std::size_t before = measurePeak ? HeapInUse() : 0;
    std::size_t highest = before;
    RawOdbc raw(bed.connection[engine]);
    rows = raw.Fetch(sql, sum, measurePeak ? &highest : nullptr);
    peak = static_cast<double>(highest - before);
  }
  benchmark::DoNotOptimize(sum);
  state.counters["rows"] = static_cast<double>(rows);
  if (measurePeak) {
    state.counters["peak_bytes_per_row"] = peak / static_cast<double>(std::max<long long>(rows, 1));
  }
  state.SetLabel(label);
}

void BM_RawPeriodFetch(benchmark::State& state) {
  const Bed& bed = TheBed();
  RawFetch(state, PeriodQuery("AI_12", bed.periodStart, bed.periodEnd),
           kEngineNames[state.range(0)], false);
}

// The baseline of the load's peak, which cannot fall below it.
void BM_DriverPeak(benchmark::State& state) {
  const Bed& bed = TheBed();
  RawFetch(state, PeriodQuery("AI_12", bed.periodStart, bed.periodEnd),
           kEngineNames[state.range(0)], true);
}

void BM_LoadChannel(benchmark::State& state) {
  const Bed& bed = TheBed();
  const auto engine = static_cast<Engine>(state.range(0));
  std::size_t samplePeak = 0;
  SamplingSource source(samplePeak);
  SilentNotifier notifier;
  std::size_t points = 0;
  double retained = 0;
  double peak = 0;
  for (auto _ : state) {
    TrendState trend = StateFor("AI_12", bed.periodStart, bed.periodEnd);
    auto view = std::make_unique<BenchView>();
    const std::size_t before = HeapInUse();
    samplePeak = before;
    {
      TrendArchive archive(trend, *view, notifier, source,
                           {bed.connection[engine], [] { return true; }});
      archive.LoadChannel(1);
    }
    state.PauseTiming();
    points = trend.curves[0].points.size();
    retained = static_cast<double>(HeapInUse() - before);
    peak = static_cast<double>(std::max(view->peak, samplePeak) - before);
    view.reset();
    state.ResumeTiming();
  }
  state.counters["points"] = static_cast<double>(points);
  state.counters["bytes_per_point"] =
      retained / static_cast<double>(std::max<std::size_t>(points, 1));
  state.counters["peak_bytes_per_point"] =
      peak / static_cast<double>(std::max<std::size_t>(points, 1));
  state.SetLabel(kEngineNames[engine]);
}

// A 1-day period with history every 10 s behind it, by depth: 1 day, 30 and
// 365 days, and the day after a year of history with no row of its own.
struct Depth {
  const char* name;
  const char* channel;
  int historyDays;
  bool emptyPeriod;
};
constexpr Depth kDepths[] = {{"1 day", "D1", 1, false},
                             {"1 month", "D30", 30, false},
                             {"1 year", "D365", 365, false},
                             {"empty after 1 year", "D365", 365, true}};

// Each channel's history starts this many days before the period.
double PeriodStartOf(const Depth& depth) {
  const double start = Jan1(2022) + depth.historyDays;
  return depth.emptyPeriod ? start + 1 : start;
}

void BM_PeriodQueryAlone(benchmark::State& state) {
  const Depth& depth = kDepths[state.range(1)];
  const double start = PeriodStartOf(depth);
  RawFetch(state, PeriodQuery(depth.channel, start, start + 1),
           std::string(kEngineNames[state.range(0)]) + ", " + depth.name, false);
}

void BM_OpenTrend(benchmark::State& state) {
  const Bed& bed = TheBed();
  const auto engine = static_cast<Engine>(state.range(0));
  const Depth& depth = kDepths[state.range(1)];
  const double start = PeriodStartOf(depth);
  std::size_t peak = 0;
  SamplingSource source(peak);
  source.sampleHeap = false;
  SilentNotifier notifier;
  std::size_t points = 0;
  long long rows = 0;
  for (auto _ : state) {
    TrendState trend = StateFor(depth.channel, start, start + 1);
    BenchView view;
    view.sampleHeap = false;
    source.rows = 0;
    TrendArchive archive(trend, view, notifier, source,
                         {bed.connection[engine], [] { return true; }});
    archive.LoadChannel(1);
    points = trend.curves[0].points.size();
    rows = source.rows;
  }
  // The value in force at the start, and at the end of an empty period.
  if (points < 2) state.SkipWithError("no value in force at the start");
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["points"] = static_cast<double>(points);
  state.SetLabel(std::string(kEngineNames[engine]) + ", " + depth.name);
}

void Register() {
  // Five runs each, interleaved at random with the others' (see main), and
  // the medians compared: the machine is shared.
  const int repetitions = bench::TinyRun() ? 1 : 5;
  benchmark::RegisterBenchmark("BM_DriverPeak", BM_DriverPeak)
      ->Arg(kSqlite)
      ->Arg(kPostgres)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  for (auto* b : {benchmark::RegisterBenchmark("BM_RawPeriodFetch", BM_RawPeriodFetch),
                  benchmark::RegisterBenchmark("BM_LoadChannel", BM_LoadChannel)}) {
    b->Arg(kSqlite)
        ->Arg(kPostgres)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(repetitions)
        ->ReportAggregatesOnly(repetitions > 1)
        ->MeasureProcessCPUTime()
        ->UseRealTime();
  }
  for (auto* b : {benchmark::RegisterBenchmark("BM_PeriodQueryAlone", BM_PeriodQueryAlone),
                  benchmark::RegisterBenchmark("BM_OpenTrend", BM_OpenTrend)}) {
    for (int engine : {kSqlite, kPostgres}) {
      for (int depth = 0; depth < static_cast<int>(std::size(kDepths)); ++depth) {
        b->Args({engine, depth});
      }
    }
    b->Unit(benchmark::kMillisecond)
        ->Iterations(bench::TinyRun() ? 1 : 20)
        ->Repetitions(repetitions)
        ->ReportAggregatesOnly(repetitions > 1)
        ->MeasureProcessCPUTime()
        ->UseRealTime();
  }
}

// Keeps each run's time per iteration, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      const auto rows = run.counters.find("rows");
      times[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime(),
                                     rows == run.counters.end() ? NAN : rows->second.value};
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Real time counts the server's work too; this process's CPU time (every
  // thread's: the load fetches on one of its own) is the steadier figure on
  // a busy machine, and all of SQLite's work.
  void PrintRatios() const {
    std::printf(
        "\nratios in this run (medians when repeated), real time | this process's CPU time:\n");
    for (int engine : {kSqlite, kPostgres}) {
      const std::string arg = "/" + std::to_string(engine) + "/";
      Ratio(kEngineNames[engine], "load of the period / raw fetch of the period query",
            Find("BM_LoadChannel" + arg), Find("BM_RawPeriodFetch" + arg));
    }
    std::printf(
        "\nopening a 1-day trend / the period query alone (connect and fetch), by history:\n");
    for (int engine : {kSqlite, kPostgres}) {
      for (int depth = 0; depth < static_cast<int>(std::size(kDepths)); ++depth) {
        const std::string arg = "/" + std::to_string(engine) + "/" + std::to_string(depth) + "/";
        const Times open = Find("BM_OpenTrend" + arg);
        const Times alone = Find("BM_PeriodQueryAlone" + arg);
        std::string what = kDepths[depth].name;
        what += ", rows " + std::to_string(std::llround(open.rows)) + " / " +
                std::to_string(std::llround(alone.rows));
        Ratio(kEngineNames[engine], what.c_str(), open, alone);
      }
    }
  }

 private:
  struct Times {
    double real = NAN;
    double cpu = NAN;
    double rows = NAN;
  };
  Times Find(const std::string& prefix) const {
    for (const auto& [name, t] : times) {
      if (name.rfind(prefix, 0) == 0) return t;
    }
    return {};
  }
  static void Ratio(const char* engine, const char* what, Times a, Times b) {
    std::printf("  %-9s %-56s %8.2f / %8.2f ms = %.2f | %8.2f / %8.2f ms = %.2f\n", engine, what,
                a.real, b.real, a.real / b.real, a.cpu, b.cpu, a.cpu / b.cpu);
  }
  std::map<std::string, Times> times;
};

std::map<std::string, std::string> ReadEnvFile(const std::filesystem::path& file) {
  std::map<std::string, std::string> values;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

}  // namespace

int main(int argc, char** argv) {
  Bed& bed = TheBed();
  const char* folderEnv = std::getenv("CHANSPECT_BENCH_DIR");
  bed.folder = (folderEnv != nullptr ? std::filesystem::path(folderEnv)
                                     : std::filesystem::temp_directory_path()) /
               ("chanspect-bench-archive-" + std::to_string(::getpid()));
  std::filesystem::create_directories(bed.folder);
  const std::filesystem::path pgState = bed.folder / "postgres";
  const std::string cluster = std::string("bash ") + CHANSPECT_PG_CLUSTER_SCRIPT;
  int status = 0;
  try {
    // Both drivers, the PostgreSQL one under the production name.
    std::ofstream(bed.folder / "odbcinst.ini") << "[Chanspect SQLite]\nDriver=libsqlite3odbc.so\n"
                                                  "[TRACE MODE ODBC driver]\nDriver=psqlodbcw.so\n";
    ::setenv("ODBCSYSINI", bed.folder.c_str(), 1);

    const bool tiny = bench::TinyRun();
    bed.rows = tiny ? 1000 : 1'000'000;
    bed.periodStart = Jan1(2024);
    bed.periodEnd = bed.periodStart + static_cast<double>(bed.rows) * 10 / 86400;
    const std::string n = std::to_string(bed.rows - 1);
    // AI_12: the big period, from 2024. The depth channels from 2022: their
    // history and their 1-day period after it.
    struct Fill {
      std::string channel, year, step, last;
    };
    const int step = tiny ? 1000 : 10;
    std::vector<Fill> fills = {{"AI_12", "2024", "10", n}};
    for (const Depth& depth : kDepths) {
      if (depth.emptyPeriod) continue;
      const long long rows = (depth.historyDays + 1) * 86400LL / step;
      fills.push_back({depth.channel, "2022", std::to_string(step), std::to_string(rows - 1)});
    }

    std::cerr << "bench_archive: " << bed.rows << " rows in the big period, up to a year of "
              << "history every " << step << " s behind the 1-day periods\n";
    // StepAPI: the SQLite driver hands rows over as it steps instead of
    // reading the whole result first (about 140 bytes a row more at the peak).
    bed.connection[kSqlite] =
        "DRIVER={Chanspect SQLite};Database=" + (bed.folder / "archive.db").string() + ";StepAPI=1;";
    {
      ArchiveFiller sqlite(ArchiveFiller::Engine::Sqlite, bed.connection[kSqlite]);
      sqlite.Execute(
          "create table ARCHIVE (TIME timestamp, CHAN_NAME varchar(64), VALUE double precision)");
      for (const Fill& f : fills) {
        sqlite.Execute("insert into ARCHIVE select strftime('%Y-%m-%d %H:%M:%f', '" + f.year +
                       "-01-01', '+' || (n * " + f.step + ") || ' seconds'), '" + f.channel +
                       "', (n % 1000) * 0.1 from (with recursive c(n) as (select 0 union all "
                       "select n + 1 from c where n < " +
                       f.last + ") select n from c)");
      }
      sqlite.Execute("create index ARCHIVE_CHANNEL_TIME on ARCHIVE (CHAN_NAME, TIME)");
    }

    Run(cluster + " start '" + pgState.string() + "' >&2");
    auto env = ReadEnvFile(pgState / "env");
    for (const char* key : {"PGHOST", "PGPORT", "PGDATABASE"}) ::setenv(key, env[key].c_str(), 1);
    bed.connection[kPostgres] = ArchiveConnectionString("127.0.0.1");
    {
      ArchiveFiller pg(ArchiveFiller::Engine::Postgres,
                       "DRIVER={TRACE MODE ODBC driver};UID=" + env["PGUSER"] + ";");
      for (const Fill& f : fills) {
        pg.Execute("insert into ARCHIVE select timestamp '" + f.year + "-01-01' + n * interval '" +
                   f.step + " seconds', '" + f.channel +
                   "', (n % 1000) * 0.1 from generate_series(0, " + f.last + ") n");
      }
      pg.Execute("create index ARCHIVE_CHANNEL_TIME on ARCHIVE (CHAN_NAME, TIME)");
      pg.Execute("analyze ARCHIVE");
    }

    Register();
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    if (!tiny) args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
      throw std::runtime_error("arguments");
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
  } catch (const std::exception& e) {
    std::cerr << "bench_archive: " << e.what() << "\n";
    status = 1;
  }
  std::system((cluster + " stop '" + pgState.string() + "'").c_str());
  std::error_code ec;
  std::filesystem::remove_all(bed.folder, ec);
  return status;
}
