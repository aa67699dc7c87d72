#pragma once
// Fills the table ARCHIVE of a real archive through a read-write ODBC
// connection of the tests' own (the program's connection only reads), for
// the contract tests and the benchmarks. Works the same natively and under
// Wine.

#include <optional>
#include <string>
#include <vector>

#include "core/trend/archive_record.h"

namespace chanspect::test {

class ArchiveFiller {
 public:
  // Throws std::runtime_error with the driver's text.
  explicit ArchiveFiller(const std::string& connectionString);
  ~ArchiveFiller();
  ArchiveFiller(const ArchiveFiller&) = delete;
  ArchiveFiller& operator=(const ArchiveFiller&) = delete;

  void Execute(const std::string& sql);
  // Empties ARCHIVE and stores the rows in this order, in one transaction.
  void Replace(const std::vector<ArchiveRecord>& rows);

 private:
  void* environment_ = nullptr;
  void* connection_ = nullptr;
};

}  // namespace chanspect::test
