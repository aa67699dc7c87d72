/*
 * Runs archive queries through ODBC. The source loads the driver manager's table and one ODBC 3
 * environment on its first connect. Each connect makes a Connection that a link shares with its
 * cursors, and each query allocates a statement owned by a cursor that fetches rows into
 * column-bound arrays. The connection lists its live cursors, so closing it when the link goes
 * frees every statement first; a cursor left behind then fetches nothing. Driver diagnostics
 * become the thrown errors, and Cancel may come from another thread while a query executes.
 */
#include "adapters/odbc/odbc_archive_source.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "adapters/odbc/odbc_api.h"
#include "core/common/cp1251.h"
#include "core/common/ole_date.h"

namespace chanspect {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "ODBC wide text must be UTF-16");

// Owns the environment handle and frees it unless it is still null; api refers to a table
// LoadOdbcApi keeps for the whole process, so the reference never dangles. Copying is deleted so
// the handle is freed once.
struct OdbcArchiveSource::Environment {
  const OdbcApi& api;
  SQLHENV handle = SQL_NULL_HENV;
  explicit Environment(const OdbcApi& entryPoints) : api(entryPoints) {}
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;
  ~Environment() {
    if (handle != SQL_NULL_HENV) api.SQLFreeHandle(SQL_HANDLE_ENV, handle);
  }
};

namespace {

// Stands for a NULL time or value in the delivered rows.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// What an unanswered server costs before the error shows.
constexpr SQLULEN kLoginTimeoutSeconds = 15;

// Points into text's own buffer, so text must outlive the call that reads it; the static_assert
// above makes the cast sound.
SQLWCHAR* Wide(std::u16string& text) { return reinterpret_cast<SQLWCHAR*>(text.data()); }

std::string Narrow(const SQLWCHAR* text, std::size_t length) {
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

// A length an ODBC call reported, kept inside the buffer it filled.
std::size_t Characters(SQLSMALLINT length, std::size_t capacity) {
  // A negative length becomes 0, and a length at or past the buffer becomes capacity minus one for
  // the terminator: 600 reported into 512 gives 511.
  return std::min(static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)), capacity - 1);
}

struct Diagnostic {
  std::string text;   // every record's message, one a line
  std::string state;  // the first record's SQLSTATE
};

// Collects records 1 to 63 until SQLGetDiagRecW stops succeeding, which it does after the last
// record, cutting trailing CR and LF from each message.
Diagnostic Diagnose(const OdbcApi& api, SQLSMALLINT type, SQLHANDLE handle) {
  Diagnostic d;
  for (SQLSMALLINT record = 1; record < 64; ++record) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    std::vector<SQLWCHAR> message(512);
    SQLSMALLINT length = 0;
    SQLRETURN rc = api.SQLGetDiagRecW(type, handle, record, state, &native, message.data(),
                                      static_cast<SQLSMALLINT>(message.size()), &length);
    // A message longer than the buffer comes back truncated, with SUCCESS_WITH_INFO and its full
    // length; the record is then read again into a buffer of that length plus the terminator.
    if (rc == SQL_SUCCESS_WITH_INFO && static_cast<std::size_t>(length) >= message.size()) {
      message.resize(static_cast<std::size_t>(length) + 1);
      rc = api.SQLGetDiagRecW(type, handle, record, state, &native, message.data(),
                              static_cast<SQLSMALLINT>(message.size()), &length);
    }
    if (!SQL_SUCCEEDED(rc)) break;
    // The state buffer holds five characters and a terminator; only the first record's state is
    // kept.
    if (d.state.empty()) d.state = Narrow(state, 5);
    std::string line = Narrow(message.data(), Characters(length, message.size()));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!d.text.empty()) d.text += '\n';
    d.text += line;
  }
  return d;
}

// Throws for a failed call: the diagnostics' text, or a message naming call when the driver gave
// none; the first SQLSTATE picks the exception type.
[[noreturn]] void Fail(const OdbcApi& api, SQLSMALLINT type, SQLHANDLE handle, const char* call) {
  Diagnostic d = Diagnose(api, type, handle);
  if (d.text.empty()) d.text = std::string("Драйвер ODBC не сообщил причину ошибки (") + call + ")";
  // Class 22 (data exception) and 07006 (a type that cannot be converted).
  if (d.state.rfind("22", 0) == 0 || d.state == "07006") throw ConversionError(d.text);
  throw DataAccessError(d.text);
}

// True when label, after its last dot, equals name once each of label's letters is upper-cased;
// name must already be upper case: "archive.time" matches "TIME".
bool SameName(std::string_view label, std::string_view name) {
  // PostgreSQL folds unquoted names to lower case; some drivers keep the table's prefix.
  if (const auto dot = label.rfind('.'); dot != std::string_view::npos)
    label.remove_prefix(dot + 1);
  return label.size() == name.size() &&
         std::equal(label.begin(), label.end(), name.begin(), [](char a, char b) {
           return std::toupper(static_cast<unsigned char>(a)) == b;
         });
}

class OdbcCursor;

// One connection and the statements on it; it lives until its link and
// every cursor are gone, and closes its statements before it disconnects.
struct Connection {
  // Keeps the environment alive as long as any connection lives, even after the source is gone.
  std::shared_ptr<OdbcArchiveSource::Environment> environment;
  SQLHDBC handle = SQL_NULL_HDBC;
  // Set only after SQLDriverConnectW succeeds, so Close disconnects only what was connected.
  bool connected = false;
  // Each cursor adds itself on construction and removes itself on destruction, so Close can reach
  // every live statement.
  std::vector<OdbcCursor*> cursors;
  // The statement inside SQLExecDirectW, which another thread may cancel;
  // held while it is cancelled, so it is not freed under SQLCancel.
  std::mutex executingMutex;
  SQLHSTMT executing = SQL_NULL_HSTMT;

  const OdbcApi& api() const { return environment->api; }
  void Close();
  // Close runs here too, so a connection that never connected still frees its handle.
  ~Connection() { Close(); }
};

class OdbcCursor final : public ArchiveCursor {
 public:
  // Every array gets rows entries, the count asked for per fetch; holding the connection makes it
  // outlive the cursor.
  OdbcCursor(std::shared_ptr<Connection> connection, SQLHSTMT statement, std::size_t rows)
      : connection_(std::move(connection)),
        api_(connection_->api()),
        statement_(statement),
        stamps_(rows),
        stampIndicators_(rows),
        values_(rows),
        valueIndicators_(rows),
        statuses_(rows),
        times_(rows),
        delivered_(rows) {
    connection_->cursors.push_back(this);
  }

  // connection_ is still held here, so the list it edits still exists.
  ~OdbcCursor() override {
    FreeStatement();
    auto& list = connection_->cursors;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }

  // Binds TIME and VALUE to the arrays; false when the result lacks them.
  bool Bind() {
    SQLSMALLINT columns = 0;
    // A result with no columns, or one whose columns cannot be counted, cannot be bound.
    if (!SQL_SUCCEEDED(api_.SQLNumResultCols(statement_, &columns)) || columns < 1) return false;
    SQLUSMALLINT timeColumn = 0;
    SQLUSMALLINT valueColumn = 0;
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
      SQLWCHAR label[256] = {};
      SQLSMALLINT bytes = 0;
      if (!SQL_SUCCEEDED(api_.SQLColAttributeW(statement_, c, SQL_DESC_LABEL, label, sizeof label,
                                               &bytes, nullptr))) {
        // A column whose label cannot be read is left out of the search.
        continue;
      }
      // SQLColAttributeW gives the label's length in bytes; dividing by the character size gives
      // characters, which Characters keeps inside the 256-character buffer.
      const auto characters =
          static_cast<SQLSMALLINT>(bytes / static_cast<SQLSMALLINT>(sizeof(SQLWCHAR)));
      const std::string name = Narrow(label, Characters(characters, std::size(label)));
      // The first column matching each name wins.
      if (timeColumn == 0 && SameName(name, "TIME")) timeColumn = c;
      if (valueColumn == 0 && SameName(name, "VALUE")) valueColumn = c;
    }
    // The select list is ours: TIME first, VALUE third.
    if ((timeColumn == 0 || valueColumn == 0) && columns >= 3) {
      timeColumn = 1;
      valueColumn = 3;
    }
    if (timeColumn == 0 || valueColumn == 0) return false;

    // Asks for column-wise binding of rows entries, a status per row, and fetched_ set to the rows
    // each SQLFetch filled; if any of these is refused, Bind fails.
    const auto rows = static_cast<SQLULEN>(stamps_.size());
    if (!SQL_SUCCEEDED(api_.SQLSetStmtAttrW(statement_, SQL_ATTR_ROW_BIND_TYPE,
                                            reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0)) ||
        !SQL_SUCCEEDED(api_.SQLSetStmtAttrW(statement_, SQL_ATTR_ROW_ARRAY_SIZE,
                                            reinterpret_cast<SQLPOINTER>(rows), 0)) ||
        !SQL_SUCCEEDED(
            api_.SQLSetStmtAttrW(statement_, SQL_ATTR_ROW_STATUS_PTR, statuses_.data(), 0)) ||
        !SQL_SUCCEEDED(api_.SQLSetStmtAttrW(statement_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0))) {
      return false;
    }
    // A driver may take a shorter array than asked for (01S02).
    SQLULEN granted = rows;
    // arrayLength_ takes the granted size only when it reads back between 1 and rows; otherwise, a
    // failed read included, the full arrays are assumed.
    if (SQL_SUCCEEDED(
            api_.SQLGetStmtAttrW(statement_, SQL_ATTR_ROW_ARRAY_SIZE, &granted, 0, nullptr)) &&
        granted >= 1 && granted < rows) {
      arrayLength_ = static_cast<std::size_t>(granted);
    } else {
      arrayLength_ = stamps_.size();
    }
    // TIME binds as timestamps and VALUE as doubles, each with its array of NULL indicators.
    return SQL_SUCCEEDED(api_.SQLBindCol(statement_, timeColumn, SQL_C_TYPE_TIMESTAMP,
                                         stamps_.data(), sizeof(SQL_TIMESTAMP_STRUCT),
                                         stampIndicators_.data())) &&
           SQL_SUCCEEDED(api_.SQLBindCol(statement_, valueColumn, SQL_C_DOUBLE, values_.data(),
                                         sizeof(double), valueIndicators_.data()));
  }

  std::optional<std::int64_t> RowCount() override {
    // Once the result has ended or the statement is freed, there is no count.
    if (statement_ == SQL_NULL_HSTMT || done_) return std::nullopt;
    SQLLEN count = 0;
    if (!SQL_SUCCEEDED(api_.SQLRowCount(statement_, &count))) return std::nullopt;
    return static_cast<std::int64_t>(count);
  }

  ArchiveRows Fetch() override {
    // A row error kept from the previous call ends the cursor and is thrown now.
    if (pending_) {
      Diagnostic error = std::move(*pending_);
      pending_.reset();
      done_ = true;
      ThrowDiagnostic(std::move(error));
    }
    // A batch whose rows were all skipped is no end: fetch on.
    for (;;) {
      // A statement freed by Connection::Close, or an ended cursor, gives empty rows.
      if (statement_ == SQL_NULL_HSTMT || done_) return {};
      // Reset so a fetch that reports no count leaves zero rather than the last batch's.
      fetched_ = 0;
      const SQLRETURN rc = api_.SQLFetch(statement_);
      if (rc == SQL_NO_DATA) {
        // The rows are all here: let the driver drop its copy of the result.
        api_.SQLFreeStmt(statement_, SQL_CLOSE);
        done_ = true;
        return {};
      }
      // SQL_SUCCESS_WITH_INFO counts as success; any other failure ends the cursor and throws.
      if (!SQL_SUCCEEDED(rc)) {
        done_ = true;
        Fail(api_, SQL_HANDLE_STMT, statement_, "SQLFetch");
      }

      // The driver's count is kept within the array length it granted.
      const std::size_t count = std::min(static_cast<std::size_t>(fetched_), arrayLength_);
      std::size_t n = 0;
      for (std::size_t i = 0; i < count; ++i) {
        const SQLUSMALLINT status = statuses_[i];
        // Slots the driver left without a row are skipped.
        if (status == SQL_ROW_NOROW) continue;
        if (status == SQL_ROW_ERROR) {
          // The rows before it are delivered now, the error at the next call.
          Diagnostic d = Diagnose(api_, SQL_HANDLE_STMT, statement_);
          if (d.text.empty()) d.text = "Драйвер ODBC не смог прочитать строку архива";
          // A missing state defaults to 22000, so ThrowDiagnostic reports it as a ConversionError.
          if (d.state.empty()) d.state = "22000";
          pending_ = std::move(d);
          break;
        }
        // Rows are packed to the front of the output arrays; a NULL time or value becomes NaN.
        times_[n] = stampIndicators_[i] == SQL_NULL_DATA ? kNaN : ToOle(stamps_[i]);
        delivered_[n] = valueIndicators_[i] == SQL_NULL_DATA ? kNaN : values_[i];
        ++n;
      }
      if (n > 0) {
        // The spans point into times_ and delivered_, so they hold only until the next Fetch
        // refills them.
        return {std::span<const double>(times_.data(), n),
                std::span<const double>(delivered_.data(), n)};
      }
      // No rows but an error pending: the recursive call throws it at once; with neither, the loop
      // fetches the next batch.
      if (pending_) return Fetch();
    }
  }

  // A freed statement is set to null, so Close and the destructor may both call this.
  void FreeStatement() {
    if (statement_ == SQL_NULL_HSTMT) return;
    api_.SQLFreeHandle(SQL_HANDLE_STMT, statement_);
    statement_ = SQL_NULL_HSTMT;
  }

 private:
  // The same mapping as Fail: class 22 or 07006 gives ConversionError, anything else
  // DataAccessError.
  [[noreturn]] static void ThrowDiagnostic(Diagnostic d) {
    if (d.state.rfind("22", 0) == 0 || d.state == "07006") throw ConversionError(d.text);
    throw DataAccessError(d.text);
  }

  // Fractions are nanoseconds: 1,500,000 gives (1,500,000 + 500,000) / 1,000,000 = 2 ms, and
  // 999,600,000 gives 1000.
  static double ToOle(const SQL_TIMESTAMP_STRUCT& t) {
    CivilDateTime civil;
    civil.year = t.year;
    civil.month = t.month;
    civil.day = t.day;
    civil.hour = t.hour;
    civil.minute = t.minute;
    civil.second = t.second;
    // Nanoseconds to the nearest millisecond; 1000 carries into the second.
    civil.millisecond = static_cast<int>((t.fraction + 500'000U) / 1'000'000U);
    return ToOleDate(civil);
  }

  std::shared_ptr<Connection> connection_;
  const OdbcApi& api_;
  SQLHSTMT statement_;
  std::vector<SQL_TIMESTAMP_STRUCT> stamps_;
  std::vector<SQLLEN> stampIndicators_;
  std::vector<double> values_;
  std::vector<SQLLEN> valueIndicators_;
  std::vector<SQLUSMALLINT> statuses_;
  // Written by the driver on each SQLFetch through SQL_ATTR_ROWS_FETCHED_PTR.
  SQLULEN fetched_ = 0;
  // The array length the driver accepted, at most the size of the arrays.
  std::size_t arrayLength_ = 0;
  // The converted rows that Fetch hands out as spans.
  std::vector<double> times_;
  std::vector<double> delivered_;
  // A row error held back so the rows before it go out first.
  std::optional<Diagnostic> pending_;
  // Set when the result ends or a fetch fails; afterwards Fetch gives nothing and RowCount no
  // count.
  bool done_ = false;
};

// Frees every cursor's statement before disconnecting and freeing the connection; once the handle
// is null, a later Close does nothing more.
void Connection::Close() {
  const OdbcApi& api = this->api();
  for (OdbcCursor* cursor : cursors) cursor->FreeStatement();
  if (handle == SQL_NULL_HDBC) return;
  if (connected) api.SQLDisconnect(handle);
  connected = false;
  api.SQLFreeHandle(SQL_HANDLE_DBC, handle);
  handle = SQL_NULL_HDBC;
}

class OdbcLink final : public ArchiveLink {
 public:
  OdbcLink(std::shared_ptr<Connection> connection, std::size_t rowsPerFetch)
      : connection_(std::move(connection)), rowsPerFetch_(rowsPerFetch) {}
  // Closes the connection even while cursors still hold it; those cursors then fetch nothing.
  ~OdbcLink() override { connection_->Close(); }

  std::unique_ptr<ArchiveCursor> Query(const std::string& sql) override {
    // A closed connection refuses new queries.
    if (!connection_->connected) throw DataAccessError("Соединение с архивом закрыто");
    const OdbcApi& api = connection_->api();
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(api.SQLAllocHandle(SQL_HANDLE_STMT, connection_->handle, &statement))) {
      Fail(api, SQL_HANDLE_DBC, connection_->handle, "SQLAllocHandle");
    }
    // The cursor owns the statement from here, so any throw below frees it.
    auto cursor = std::make_unique<OdbcCursor>(connection_, statement, rowsPerFetch_);
    std::u16string text = Utf8ToUtf16(sql);
    {
      // executing is set under the mutex, so Cancel finds the statement only around
      // SQLExecDirectW.
      std::lock_guard lock(connection_->executingMutex);
      connection_->executing = statement;
    }
    // text is zero-terminated (SQL_NTS) and lives until the call returns.
    const SQLRETURN rc = api.SQLExecDirectW(statement, Wide(text), SQL_NTS);
    {
      std::lock_guard lock(connection_->executingMutex);
      connection_->executing = SQL_NULL_HSTMT;
    }
    // Any refusal is the query's failure, a refused literal (class 22) too.
    if (!SQL_SUCCEEDED(rc)) {
      std::string why = Diagnose(api, SQL_HANDLE_STMT, statement).text;
      if (why.empty()) why = "Драйвер ODBC не сообщил причину ошибки (SQLExecDirectW)";
      throw DataAccessError(why);
    }
    // Fails when neither the labels nor the three-column fallback give TIME and VALUE, or when a
    // binding is refused.
    if (!cursor->Bind()) {
      throw DataAccessError("В ответе архива нет столбцов TIME и VALUE");
    }
    return cursor;
  }

  // Does nothing between queries; otherwise it cancels the statement now executing.
  void Cancel() noexcept override {
    std::lock_guard lock(connection_->executingMutex);
    if (connection_->executing != SQL_NULL_HSTMT)
      connection_->api().SQLCancel(connection_->executing);
  }

 private:
  std::shared_ptr<Connection> connection_;
  std::size_t rowsPerFetch_;
};

}  // namespace

// A rowsPerFetch of 0 becomes 1, so each array has at least one row.
OdbcArchiveSource::OdbcArchiveSource(std::size_t rowsPerFetch, std::string driverManager)
    : rowsPerFetch_(std::max<std::size_t>(rowsPerFetch, 1)),
      driverManager_(std::move(driverManager)) {}

// Destroying the source drops only its own hold on the environment; live connections keep theirs.
OdbcArchiveSource::~OdbcArchiveSource() = default;

std::unique_ptr<ArchiveLink> OdbcArchiveSource::Connect(const std::string& connectionString) {
  // Built on the first Connect and stored only after both calls succeed, so a failure leaves none
  // and the next Connect tries again; the half-built environment frees its handle as it is
  // destroyed.
  if (!environment_) {
    // DataAccessError from loading the driver manager passes straight to the caller.
    const OdbcApi& api = LoadOdbcApi(driverManager_);
    auto environment = std::make_shared<Environment>(api);
    if (!SQL_SUCCEEDED(api.SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment->handle))) {
      // Kept null so the destructor frees nothing.
      environment->handle = SQL_NULL_HENV;
      throw DataAccessError("Диспетчер драйверов ODBC недоступен");
    }
    // ODBC 3 behaviour is requested before any connection is allocated on the environment.
    if (!SQL_SUCCEEDED(api.SQLSetEnvAttr(environment->handle, SQL_ATTR_ODBC_VERSION,
                                         reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
      Fail(api, SQL_HANDLE_ENV, environment->handle, "SQLSetEnvAttr");
    }
    environment_ = std::move(environment);
  }

  const OdbcApi& api = environment_->api;
  auto connection = std::make_shared<Connection>();
  connection->environment = environment_;
  if (!SQL_SUCCEEDED(
          api.SQLAllocHandle(SQL_HANDLE_DBC, environment_->handle, &connection->handle))) {
    // Null so the connection's destructor frees nothing; Fail reads the environment's diagnostics
    // instead.
    connection->handle = SQL_NULL_HDBC;
    Fail(api, SQL_HANDLE_ENV, environment_->handle, "SQLAllocHandle");
  }
  // Both are requests a driver may decline; neither is worth refusing it for.
  api.SQLSetConnectAttrW(connection->handle, SQL_ATTR_ACCESS_MODE,
                         reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_MODE_READ_ONLY)), 0);
  // The seconds travel by value in the pointer argument, as ODBC takes integer attributes.
  api.SQLSetConnectAttrW(connection->handle, SQL_ATTR_LOGIN_TIMEOUT,
                         reinterpret_cast<SQLPOINTER>(kLoginTimeoutSeconds), 0);

  std::u16string text = Utf8ToUtf16(connectionString);
  SQLSMALLINT completedLength = 0;
  // No window and SQL_DRIVER_NOPROMPT, so the driver never asks the user anything; on failure the
  // connection, never marked connected, is freed without a disconnect.
  const SQLRETURN rc = api.SQLDriverConnectW(connection->handle, nullptr, Wide(text), SQL_NTS,
                                             nullptr, 0, &completedLength, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) Fail(api, SQL_HANDLE_DBC, connection->handle, "SQLDriverConnectW");
  connection->connected = true;
  return std::make_unique<OdbcLink>(std::move(connection), rowsPerFetch_);
}

}  // namespace chanspect
