// The trend's archive load over real drivers, SQLite (libsqliteodbc) and
// PostgreSQL (psqlodbc on a throwaway cluster), each against a raw ODBC fetch
// of the same query into column-bound arrays of the same length, in the same
// run:
//   - a load of 10^6 rows in the period (the curve, the earlier value at the
//     start, the closing point) against the raw fetch of the period query;
//   - the memory per point of the loaded curve, held in QCustomPlot's graph
//     container as the trend window holds it, and the peak while handing over;
//   - the earlier-value queries over 10^6 older rows (the load reads them all
//     to find the latest) against the raw fetch of each query's first row
//     (what taking the first row delivered would cost) and of all its rows.
// The ratios are printed at the end. CHANSPECT_BENCH_TINY: 10^3 rows.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <qcustomplot.h>
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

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
#include "single_curve_view.h"

namespace {

using namespace chanspect;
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

std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The trend window's curve, held as QCustomPlot holds a graph's data.
class BenchView : public chanspect::tools::SingleCurveView {
 public:
  void ClearCurve(int) override { data.clear(); }
  void AddPoints(int, std::span<const TrendPoint> batch) override {
    QVector<QCPGraphData> points(static_cast<qsizetype>(batch.size()));
    for (std::size_t i = 0; i < batch.size(); ++i) {
      points[static_cast<qsizetype>(i)] = QCPGraphData(batch[i].x, batch[i].y);
    }
    data.add(points, true);
    peak = std::max(peak, HeapInUse());
  }
  std::size_t PointCount(int) const override { return static_cast<std::size_t>(data.size()); }
  TrendPoint Point(int, std::size_t index) const override {
    const auto it = data.constBegin() + static_cast<int>(index);
    return {it->key, it->value};
  }

  QCPGraphDataContainer data;
  std::size_t peak = 0;
};

// Samples the heap after each batch, so the peak of a load counts what the
// driver holds of the result while it is read.
class SamplingSource : public ArchiveSource {
 public:
  explicit SamplingSource(std::size_t& peak) : peak_(peak) {}
  std::unique_ptr<ArchiveLink> Connect(const std::string& connectionString) override {
    return std::make_unique<Link>(inner_.Connect(connectionString), peak_);
  }

 private:
  class Cursor : public ArchiveCursor {
   public:
    Cursor(std::unique_ptr<ArchiveCursor> inner, std::size_t& peak)
        : inner_(std::move(inner)), peak_(peak) {}
    std::optional<std::int64_t> RowCount() override { return inner_->RowCount(); }
    ArchiveRows Fetch() override {
      ArchiveRows rows = inner_->Fetch();
      peak_ = std::max(peak_, HeapInUse());
      return rows;
    }

   private:
    std::unique_ptr<ArchiveCursor> inner_;
    std::size_t& peak_;
  };
  class Link : public ArchiveLink {
   public:
    Link(std::unique_ptr<ArchiveLink> inner, std::size_t& peak)
        : inner_(std::move(inner)), peak_(peak) {}
    std::unique_ptr<ArchiveCursor> Query(const std::string& sql) override {
      auto cursor = inner_->Query(sql);
      if (!cursor) return nullptr;
      return std::make_unique<Cursor>(std::move(cursor), peak_);
    }

   private:
    std::unique_ptr<ArchiveLink> inner_;
    std::size_t& peak_;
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

  // Rows read; `firstOnly` stops after the first rowset of one row.
  long long Fetch(const std::string& sql, bool firstOnly, double& sum) {
    const std::size_t n = firstOnly ? 1 : OdbcArchiveSource::kDefaultRowsPerFetch;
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
    while (SQL_SUCCEEDED(SQLFetch(st))) {
      for (SQLULEN i = 0; i < fetched; ++i) sum += values[i] + stamps[i].second;
      rows += static_cast<long long>(fetched);
      if (firstOnly) break;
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
  state.TrendChannels[0] = {channel, channel, "", 0.0, 100.0};
  state.TrendSeries[0].series = 0;
  state.PeriodStart = start;
  state.PeriodEnd = end;
  return state;
}

void BM_RawPeriodFetch(benchmark::State& state) {
  const Bed& bed = TheBed();
  const auto engine = static_cast<Engine>(state.range(0));
  const std::string sql = PeriodQuery("AI_12", bed.periodStart, bed.periodEnd);
  long long rows = 0;
  double sum = 0;
  for (auto _ : state) {
    RawOdbc raw(bed.connection[engine]);
    rows = raw.Fetch(sql, false, sum);
  }
  benchmark::DoNotOptimize(sum);
  state.counters["rows"] = static_cast<double>(rows);
  state.SetLabel(kEngineNames[engine]);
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
    points = view->PointCount(0);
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

// The earlier-value queries of a period without rows: one for its end, one
// for its start, each over all the channel's older rows.
void BM_RawEarlier(benchmark::State& state, bool firstOnly) {
  const Bed& bed = TheBed();
  const auto engine = static_cast<Engine>(state.range(0));
  const double start = Jan1(2024);
  const double end = start + 150;
  long long rows = 0;
  double sum = 0;
  for (auto _ : state) {
    RawOdbc raw(bed.connection[engine]);
    rows = raw.Fetch(PeriodQuery("AI_13", start, end), false, sum);
    rows += raw.Fetch(EarlierValueQuery("AI_13", end), firstOnly, sum);
    rows += raw.Fetch(EarlierValueQuery("AI_13", start), firstOnly, sum);
  }
  benchmark::DoNotOptimize(sum);
  state.counters["rows"] = static_cast<double>(rows);
  state.SetLabel(kEngineNames[engine]);
}
void BM_RawEarlierFirstRow(benchmark::State& state) { BM_RawEarlier(state, true); }
void BM_RawEarlierAllRows(benchmark::State& state) { BM_RawEarlier(state, false); }

void BM_LoadEarlierValues(benchmark::State& state) {
  const Bed& bed = TheBed();
  const auto engine = static_cast<Engine>(state.range(0));
  OdbcArchiveSource source;
  SilentNotifier notifier;
  BenchView view;
  double first = 0;
  for (auto _ : state) {
    TrendState trend = StateFor("AI_13", Jan1(2024), Jan1(2024) + 150);
    TrendArchive archive(trend, view, notifier, source,
                         {bed.connection[engine], [] { return true; }});
    archive.LoadChannel(1);
    first = view.data.isEmpty() ? std::nan("") : view.data.constBegin()->value;
  }
  if (view.PointCount(0) != 2) state.SkipWithError("expected a point at each end");
  state.counters["value"] = first;
  state.SetLabel(kEngineNames[engine]);
}

void Register() {
  // Five runs each, interleaved at random with the others' (see main), and
  // the medians compared: the machine is shared.
  const int repetitions = bench::TinyRun() ? 1 : 5;
  for (auto* b : {benchmark::RegisterBenchmark("BM_RawPeriodFetch", BM_RawPeriodFetch),
                  benchmark::RegisterBenchmark("BM_LoadChannel", BM_LoadChannel),
                  benchmark::RegisterBenchmark("BM_RawEarlierFirstRow", BM_RawEarlierFirstRow),
                  benchmark::RegisterBenchmark("BM_RawEarlierAllRows", BM_RawEarlierAllRows),
                  benchmark::RegisterBenchmark("BM_LoadEarlierValues", BM_LoadEarlierValues)}) {
    b->Arg(kSqlite)
        ->Arg(kPostgres)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(repetitions)
        ->ReportAggregatesOnly(repetitions > 1)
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
      times[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Real time counts the server's work too; this process's CPU time is the
  // steadier figure on a busy machine, and all of SQLite's work.
  void PrintRatios() const {
    std::printf(
        "\nratios in this run (medians when repeated), real time | this process's CPU time:\n");
    for (int engine : {kSqlite, kPostgres}) {
      const std::string arg = "/" + std::to_string(engine) + "/";
      Ratio(kEngineNames[engine], "load of the period / raw fetch of the period query",
            Find("BM_LoadChannel" + arg), Find("BM_RawPeriodFetch" + arg));
      Ratio(kEngineNames[engine], "earlier values, all rows read / raw first row of each",
            Find("BM_LoadEarlierValues" + arg), Find("BM_RawEarlierFirstRow" + arg));
      Ratio(kEngineNames[engine], "earlier values, all rows read / raw fetch of all rows",
            Find("BM_LoadEarlierValues" + arg), Find("BM_RawEarlierAllRows" + arg));
    }
  }

 private:
  struct Times {
    double real = NAN;
    double cpu = NAN;
  };
  Times Find(const std::string& prefix) const {
    for (const auto& [name, t] : times) {
      if (name.rfind(prefix, 0) == 0) return t;
    }
    return {};
  }
  static void Ratio(const char* engine, const char* what, Times a, Times b) {
    std::printf("  %-9s %-56s %7.0f / %7.0f ms = %.2f | %7.0f / %7.0f ms = %.2f\n", engine, what,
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

    std::cerr << "bench_archive: " << bed.rows << " rows a channel in SQLite and PostgreSQL\n";
    bed.connection[kSqlite] =
        "DRIVER={Chanspect SQLite};Database=" + (bed.folder / "archive.db").string() + ";";
    {
      ArchiveFiller sqlite(ArchiveFiller::Engine::Sqlite, bed.connection[kSqlite]);
      sqlite.Execute(
          "create table ARCHIVE (TIME timestamp, CHAN_NAME varchar(64), VALUE double precision)");
      for (const char* channel : {"AI_12", "AI_13"}) {
        const std::string year = std::string(channel) == "AI_12" ? "2024" : "2023";
        sqlite.Execute("insert into ARCHIVE select strftime('%Y-%m-%d %H:%M:%f', '" + year +
                       "-01-01', '+' || (n * 10) || ' seconds'), '" + channel +
                       "', (n % 1000) * 0.1 from (with recursive c(n) as (select 0 union all "
                       "select n + 1 from c where n < " +
                       n + ") select n from c)");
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
      for (const char* channel : {"AI_12", "AI_13"}) {
        const std::string year = std::string(channel) == "AI_12" ? "2024" : "2023";
        pg.Execute("insert into ARCHIVE select timestamp '" + year +
                   "-01-01' + n * interval '10 seconds', '" + channel +
                   "', (n % 1000) * 0.1 from generate_series(0, " + n + ") n");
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
