// The contract suite through the SQLite ODBC driver, natively and, in the
// Windows build, through Wine's odbc32. This driver reports 0 rows for a
// SELECT and delivers rows in the order it reads them.

#include <memory>
#include <string>
#include <vector>

#include "odbc_harness.h"

namespace chanspect::test {
namespace {

class SqliteHarness {
 public:
  SqliteHarness()
      : file_(TestDataFolder() + "/" + CurrentTestName() + ".db"),
        filler_(ArchiveFiller::Engine::Sqlite, ConnectionString()) {
    filler_.Execute("drop table if exists ARCHIVE");
    filler_.Execute(
        "create table ARCHIVE (TIME timestamp, CHAN_NAME varchar(64), VALUE double precision)");
  }
  std::unique_ptr<ArchiveSource> NewSource() { return std::make_unique<OdbcArchiveSource>(); }
  std::string ConnectionString() const {
    return "DRIVER={TRACE MODE ODBC driver};Database=" + file_ + ";";
  }
  void Store(const std::vector<ArchiveRecord>& rows) { filler_.Replace(rows); }
  std::vector<FailingConnection> FailingConnections() const {
    return {kNoSuchDriver,
            {"DRIVER={TRACE MODE ODBC driver};Database=" + TestDataFolder() +
                 "/no such folder/archive.db;",
             "connect failed"}};
  }

 private:
  Utf8Locale locale_;
  std::string file_;
  ArchiveFiller filler_;
};

using Harnesses = ::testing::Types<SqliteHarness>;
INSTANTIATE_TYPED_TEST_SUITE_P(Sqlite, ArchiveContract, Harnesses);

}  // namespace
}  // namespace chanspect::test
