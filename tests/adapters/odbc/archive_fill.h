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
  // How channel names are written into the table: as the engine's own
  // literal of their UTF-8 bytes, so no character set conversion on the way
  // in can hide one on the way out.
  enum class Engine { Sqlite, Postgres };

  // Throws std::runtime_error with the driver's text.
  ArchiveFiller(Engine engine, const std::string& connectionString);
  ~ArchiveFiller();
  ArchiveFiller(const ArchiveFiller&) = delete;
  ArchiveFiller& operator=(const ArchiveFiller&) = delete;

  void Execute(const std::string& sql);
  // Empties ARCHIVE and stores the rows in this order, in one transaction.
  void Replace(const std::vector<ArchiveRecord>& rows);

 private:
  std::string ChannelBytes(const std::string& channel) const;

  Engine engine_;
  void* environment_ = nullptr;
  void* connection_ = nullptr;
};

}  // namespace chanspect::test
