// The contract suite through psqlodbc on the throwaway cluster that the test
// fixture starts (pg_cluster.sh), reached by the production connection
// string: UID={} is the role that may only read ARCHIVE.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/common/ole_date.h"
#include "core/trend/archive_sql.h"
#include "core/trend/trend_archive.h"
#include "odbc_harness.h"
#include "support/memory_trend_view.h"
#include "support/recording_notifier.h"

namespace chanspect::test {
namespace {

// Where the fixture's server listens: libpq reads these at each connect.
std::string UseCluster() {
  std::ifstream in(std::string(CHANSPECT_PG_STATE) + "/env");
  if (!in) throw std::runtime_error("no PostgreSQL cluster: run the postgres_start test first");
  std::string line;
  std::string owner;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    if (key == "PGUSER") {
      owner = value;
    } else {
      ::setenv(key.c_str(), value.c_str(), 1);
    }
  }
  return owner;
}

class PostgresHarness {
 public:
  PostgresHarness()
      : filler_(ArchiveFiller::Engine::Postgres,
                "DRIVER={TRACE MODE ODBC driver};UID=" + UseCluster() + ";") {}
  std::unique_ptr<ArchiveSource> NewSource() { return std::make_unique<OdbcArchiveSource>(); }
  std::string ConnectionString() const { return ArchiveConnectionString("127.0.0.1"); }
  void Store(const std::vector<ArchiveRecord>& rows) { filler_.Replace(rows); }
  std::vector<FailingConnection> FailingConnections() const {
    return {kNoSuchDriver,
            {"DRIVER={TRACE MODE ODBC driver};UID={};Servername=127.0.0.1;Port=1;", "port 1"},
            {"DRIVER={TRACE MODE ODBC driver};UID=chanspect_nobody;", "chanspect_nobody"}};
  }

 private:
  Utf8Locale locale_;
  ArchiveFiller filler_;
};

using Harnesses = ::testing::Types<PostgresHarness>;
INSTANTIATE_TYPED_TEST_SUITE_P(Postgres, ArchiveContract, Harnesses);

// What the program holds on the server, seen from the owner's side.
class ServerSessions {
 public:
  explicit ServerSessions(const std::string& owner)
      : link_(source_.Connect("DRIVER={TRACE MODE ODBC driver};UID=" + owner + ";")) {}
  // The role's sessions now; a closing one may linger a moment, so a count
  // above `atMost` is asked again for up to two seconds.
  int Count(const std::string& role, int atMost = 0) {
    int count = Read(role);
    for (int i = 0; i < 200 && count > atMost; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      count = Read(role);
    }
    return count;
  }

 private:
  int Read(const std::string& role) {
    auto cursor = link_->Query(
        "select now()::timestamp as TIME, count(*)::float8 as VALUE from pg_stat_activity "
        "where usename = " + ChannelLiteral(role));
    const ArchiveRows rows = cursor->Fetch();
    return rows.empty() ? -1 : static_cast<int>(rows.value[0]);
  }
  OdbcArchiveSource source_;
  std::unique_ptr<ArchiveLink> link_;
};

class PostgresLoad : public ::testing::Test {
 protected:
  PostgresLoad() : sessions(owner) {
    for (int k = 0; k < kTrendSlotCount; ++k) {
      const std::string channel = "AI_" + std::to_string(k);
      state.channels[static_cast<std::size_t>(k)] = {channel, channel, "", 0.0, 100.0};
      state.curves[static_cast<std::size_t>(k)].index = view.AddCurve(state.curves[static_cast<std::size_t>(k)].points);
      stored.push_back({channel, At(9, 0, 0), 1.0 + k});
      stored.push_back({channel, At(10, 30, 0), 2.0 + k});
    }
    state.periodStart = ToOleDate(At(10, 0, 0));
    state.periodEnd = ToOleDate(At(12, 0, 0));
    filler.Replace(stored);
  }

  Utf8Locale locale;
  std::string owner = UseCluster();
  ArchiveFiller filler{ArchiveFiller::Engine::Postgres,
                       "DRIVER={TRACE MODE ODBC driver};UID=" + owner + ";"};
  ServerSessions sessions;
  std::vector<ArchiveRecord> stored;
  TrendState state;
  MemoryTrendView view;
  RecordingNotifier notifier;
  OdbcArchiveSource source;
};

// Ten curves, then five new periods applied: never more than the running
// load's session on the server, and none once it has ended.
TEST_F(PostgresLoad, OneSessionAtATimeAndNoneBetweenLoads) {
  TrendArchive archive(state, view, notifier, source,
                       {ArchiveConnectionString("127.0.0.1"), [] { return true; }});
  int most = 0;
  view.onProcessMessages = [&] { most = std::max(most, sessions.Count("{}", 1)); };
  for (int apply = 0; apply <= 5; ++apply) {
    SCOPED_TRACE(apply);
    for (int k = 1; k <= kTrendSlotCount; ++k) {
      ASSERT_EQ(archive.LoadChannel(k), LoadOutcome::Done);
      EXPECT_EQ(sessions.Count("{}"), 0);
    }
  }
  EXPECT_EQ(most, 1);
  EXPECT_EQ(view.Points(9).size(), 3u);
  EXPECT_TRUE(notifier.shown.empty());
}

// A server slow to answer (ARCHIVE behind pg_sleep for the role "slow"): a
// cancel and the timeout end the query on the server and the session with
// it, the timeout with the server's own words.
TEST_F(PostgresLoad, CancelAndTimeoutEndASlowQueryAndItsSession) {
  filler.Execute("create schema if not exists slow");
  filler.Execute(
      "create or replace view slow.ARCHIVE as select a.TIME, a.CHAN_NAME, a.VALUE "
      "from public.ARCHIVE a, pg_sleep(60) s");
  filler.Execute(
      "do $$ begin if not exists (select from pg_roles where rolname = 'slow') then "
      "create role slow login; end if; end $$");
  filler.Execute("alter role slow set search_path = slow");
  filler.Execute("grant usage on schema slow to slow");
  filler.Execute("grant select on slow.ARCHIVE to slow");
  const std::string slow = "DRIVER={TRACE MODE ODBC driver};UID=slow;";

  {
    TrendArchive archive(state, view, notifier, source, {slow, [] { return true; }});
    int pumps = 0;
    view.onProcessMessages = [&] {
      if (archive.HasConnection() && ++pumps == 4) archive.CancelLoad();
    };
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(archive.LoadChannel(1), LoadOutcome::Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_GE(pumps, 4);
    EXPECT_EQ(sessions.Count("slow"), 0);
    EXPECT_TRUE(notifier.shown.empty());
  }
  {
    view.onProcessMessages = nullptr;
    ArchiveSetup setup{slow, [] { return true; }, std::chrono::milliseconds(300)};
    TrendArchive archive(state, view, notifier, source, std::move(setup));
    EXPECT_EQ(archive.LoadChannel(1), LoadOutcome::Failed);
    ASSERT_EQ(notifier.shown.size(), 1u);
    const std::string& box = notifier.shown[0].text;
    EXPECT_NE(box.find("\"AI_0\""), std::string::npos) << box;
    EXPECT_NE(box.find("Архив не ответил за 0.3 с"), std::string::npos) << box;
    EXPECT_NE(box.find("canceling statement due to user request"), std::string::npos) << box;
    EXPECT_EQ(sessions.Count("slow"), 0);
  }
}

}  // namespace
}  // namespace chanspect::test
