// The contract suite through psqlodbc on the throwaway cluster that the test
// fixture starts (pg_cluster.sh), reached by the production connection
// string: UID={} is the role that may only read ARCHIVE.

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/trend/archive_sql.h"
#include "odbc_harness.h"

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

}  // namespace
}  // namespace chanspect::test
