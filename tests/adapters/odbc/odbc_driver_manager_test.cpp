// The driver manager opened on the first connection (Linux). This program
// links no driver manager of its own, so what it sees mapped is the
// adapter's doing.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <memory>
#include <string>

#include "adapters/odbc/odbc_archive_source.h"
#include "support/temp_dir.h"

namespace chanspect::test {
namespace {

bool DriverManagerMapped() {
  void* handle = dlopen(OdbcArchiveSource::kDriverManager, RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

std::string SqliteArchive(const TempDir& dir) {
  return "DRIVER={TRACE MODE ODBC driver};Database=" + (dir / "archive.db").string() + ";";
}

// First in the file: a test before it that connects would map the library.
TEST(OdbcDriverManager, IsMappedByTheFirstConnectionAndServesIt) {
  std::setlocale(LC_ALL, "C.UTF-8");
  ASSERT_FALSE(DriverManagerMapped()) << "mapped before any archive was opened";
  OdbcArchiveSource source;
  EXPECT_FALSE(DriverManagerMapped()) << "mapped by making the source";

  TempDir dir;
  auto link = source.Connect(SqliteArchive(dir));
  EXPECT_TRUE(DriverManagerMapped());
  auto cursor = link->Query(
      "select '2026-01-02 03:04:05' as TIME, 'AI_1' as CHAN_NAME, 1.5 as VALUE "
      "union all select '2026-01-02 03:04:06', 'AI_1', null");
  const ArchiveRows rows = cursor->Fetch();
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_DOUBLE_EQ(rows.value[0], 1.5);
  EXPECT_TRUE(std::isnan(rows.value[1]));
  // One second apart, as an OLE date (days).
  EXPECT_NEAR((rows.time[1] - rows.time[0]) * 86400.0, 1.0, 1e-6);
  EXPECT_TRUE(cursor->Fetch().empty());
}

struct MissingCase {
  const char* library;
  const char* expected;  // a part of the message the user reads
};

TEST(OdbcDriverManager, WhatIsMissingIsAConnectionErrorInRussianEveryTime) {
  const MissingCase cases[] = {
      {"libchanspect-no-such-driver-manager.so.2", "Не удалось загрузить диспетчер драйверов ODBC"},
      // A library that is there but is no driver manager.
      {"libm.so.6", "нет функций: SQLAllocHandle, SQLBindCol"},
  };
  TempDir dir;
  for (const MissingCase& c : cases) {
    SCOPED_TRACE(c.library);
    OdbcArchiveSource source(OdbcArchiveSource::kDefaultRowsPerFetch, c.library);
    // Twice: a failed load leaves nothing behind that a retry would trip on.
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        (void)source.Connect(SqliteArchive(dir));
        ADD_FAILURE() << "connected without a driver manager";
      } catch (const DataAccessError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        EXPECT_NE(message.find(c.library), std::string::npos) << message;
        EXPECT_NE(message.find("Архив недоступен"), std::string::npos) << message;
      }
    }
  }
  // The real one is not spoilt by them.
  OdbcArchiveSource real;
  EXPECT_NE(real.Connect(SqliteArchive(dir)), nullptr);
}

}  // namespace
}  // namespace chanspect::test
