#pragma once
// The archive over the ODBC C API: unixODBC, opened on the first connection
// (odbc_api.h), or odbc32 on Windows. Wide functions throughout (Wine's
// odbc32 has no SQLDriverConnectA), a read-only connection that never
// prompts, and the rows fetched into column-bound arrays. Errors carry the
// driver's own diagnostic text.

#include <cstddef>
#include <memory>
#include <string>

#include "core/trend/archive_source.h"

namespace chanspect {

class OdbcArchiveSource final : public ArchiveSource {
 public:
  static constexpr std::size_t kDefaultRowsPerFetch = 1024;
  // unixODBC's driver manager, by the file name its runtime package installs.
  static constexpr const char* kDriverManager = "libodbc.so.2";

  // `rowsPerFetch` is the length of the bound arrays, so the size of a batch.
  // `driverManager` is the library opened on the first connection (Linux
  // only; Windows links odbc32); another name is for tests of its absence.
  explicit OdbcArchiveSource(std::size_t rowsPerFetch = kDefaultRowsPerFetch,
                             std::string driverManager = kDriverManager);
  ~OdbcArchiveSource() override;

  std::unique_ptr<ArchiveLink> Connect(const std::string& connectionString) override;

  struct Environment;

 private:
  std::shared_ptr<Environment> environment_;
  std::size_t rowsPerFetch_;
  std::string driverManager_;
};

}  // namespace chanspect
