#pragma once
// The port to the archive: a read-only connection from a connection string,
// queries on it, and their rows in batches. Adapters: ODBC
// (adapters/odbc/odbc_archive_source.h); tests add an in-memory archive.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/common/errors.h"

namespace chanspect {

// A failure of the data-access layer, with the driver's own text.
class DataAccessError : public Error {
 public:
  using Error::Error;
};

// One batch: TIME as an OLE date, VALUE with NULL as NaN. Valid until the
// next Fetch of its cursor.
struct ArchiveRows {
  std::span<const double> time;
  std::span<const double> value;
  std::size_t size() const noexcept { return time.size(); }
  bool empty() const noexcept { return time.empty(); }
};

class ArchiveCursor {
 public:
  virtual ~ArchiveCursor() = default;
  // The driver's count of the rows, which may be 0 or negative when it
  // cannot count; nothing when asking for it fails.
  [[nodiscard]] virtual std::optional<std::int64_t> RowCount() = 0;
  // The next rows in the order the driver delivers them; empty once all have
  // been delivered, and once the connection is gone. Throws ConversionError
  // for a TIME or VALUE that cannot be converted, DataAccessError otherwise.
  [[nodiscard]] virtual ArchiveRows Fetch() = 0;
};

// An open connection. Destroying it closes it; its cursors, in whatever
// order they are destroyed, then deliver nothing. One thread at a time uses
// a link and its cursors; only Cancel may come from another.
class ArchiveLink {
 public:
  virtual ~ArchiveLink() = default;
  // Throws DataAccessError with the driver's text when the driver refuses
  // the query or cannot run it; the link stays usable.
  [[nodiscard]] virtual std::unique_ptr<ArchiveCursor> Query(const std::string& sql) = 0;
  // From any thread: asks the driver to end the query that Query is running
  // on another thread now, which then throws. A driver may take its time or
  // ignore it; between calls it does nothing.
  virtual void Cancel() noexcept {}
};

class ArchiveSource {
 public:
  virtual ~ArchiveSource() = default;
  // Read-only, never a login prompt. Throws DataAccessError.
  [[nodiscard]] virtual std::unique_ptr<ArchiveLink> Connect(
      const std::string& connectionString) = 0;
};

}  // namespace chanspect
