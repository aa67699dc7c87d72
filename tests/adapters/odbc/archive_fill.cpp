/*
 * Fills an ARCHIVE table over ODBC for tests. The constructor opens an environment and a
 * connection that the destructor releases; Execute runs one statement and turns a failure into an
 * exception carrying the driver's messages; Replace deletes every row and inserts the given ones
 * in batches, within a single transaction. Statements are built from literals, and ChannelBytes
 * passes channel names as hex so that their bytes reach the engine unaltered.
 */
#include "archive_fill.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include <array>
#include <charconv>
#include <stdexcept>
#include <string>

#include "core/common/cp1251.h"

namespace chanspect::test {

namespace {

std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  std::string text;
  // Diagnostic records are numbered from 1; the loop stops at the first one SQLGetDiagRecW cannot
  // return, with one message per line.
  for (SQLSMALLINT record = 1;; ++record) {
    SQLWCHAR state[6] = {};
    SQLWCHAR message[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(
            SQLGetDiagRecW(type, handle, record, state, &native, message, 1024, &length))) {
      break;
    }
    text += Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(message)));
    text += '\n';
  }
  return text;
}

void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const std::string& what) {
  // SQL_NO_DATA counts as success, such as a delete that matches no rows.
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
    throw std::runtime_error(what + ": " + Diagnostics(type, handle));
  }
}

// Left-pads with zeros to the width and leaves longer numbers whole: Digits(7, 2) is "07" and
// Digits(12345, 4) is "12345".
std::string Digits(int value, std::size_t width) {
  const std::string text = std::to_string(value);
  return std::string(text.size() < width ? width - text.size() : 0, '0') + text;
}

std::string TimeLiteral(const CivilDateTime& t) {
  return "'" + Digits(t.year, 4) + "-" + Digits(t.month, 2) + "-" + Digits(t.day, 2) + " " +
         Digits(t.hour, 2) + ":" + Digits(t.minute, 2) + ":" + Digits(t.second, 2) + "." +
         Digits(t.millisecond, 3) + "'";
}

// A missing value becomes SQL NULL; to_chars gives the shortest form, so 2.0 prints as "2" and
// gains ".0", while 1e+20 already has an 'e'.
std::string ValueLiteral(const std::optional<double>& value) {
  if (!value) return "NULL";
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), *value);
  std::string text(buffer.data(), result.ptr);
  // Keep it a floating literal for every engine.
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

ArchiveFiller::ArchiveFiller(Engine engine, const std::string& connectionString) : engine_(engine) {
  SQLHENV env = SQL_NULL_HENV;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
    throw std::runtime_error("no ODBC environment");
  }
  environment_ = env;
  // The ODBC 3 version is set on the environment before a connection handle is allocated from it.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLHDBC dbc = SQL_NULL_HDBC;
  Check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env, "SQLAllocHandle");
  std::u16string text = Utf8ToUtf16(connectionString);
  const SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, reinterpret_cast<SQLWCHAR*>(text.data()),
                                         SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  // The diagnostics are read from the connection before it and the environment are freed, then the
  // error is thrown.
  if (!SQL_SUCCEEDED(rc)) {
    const std::string why = Diagnostics(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    environment_ = nullptr;
    throw std::runtime_error("cannot fill the archive at " + connectionString + ": " + why);
  }
  connection_ = dbc;
}

ArchiveFiller::~ArchiveFiller() {
  if (connection_ != nullptr) {
    SQLDisconnect(static_cast<SQLHDBC>(connection_));
    SQLFreeHandle(SQL_HANDLE_DBC, static_cast<SQLHDBC>(connection_));
  }
  if (environment_ != nullptr) SQLFreeHandle(SQL_HANDLE_ENV, static_cast<SQLHENV>(environment_));
}

void ArchiveFiller::Execute(const std::string& sql) {
  const auto dbc = static_cast<SQLHDBC>(connection_);
  SQLHSTMT statement = SQL_NULL_HSTMT;
  // A statement handle is allocated per call and freed before any exception is thrown.
  Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &statement), SQL_HANDLE_DBC, dbc, "SQLAllocHandle");
  std::u16string text = Utf8ToUtf16(sql);
  const SQLRETURN rc = SQLExecDirectW(statement, reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS);
  const std::string why = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA
                              ? std::string()
                              : Diagnostics(SQL_HANDLE_STMT, statement);
  SQLFreeHandle(SQL_HANDLE_STMT, statement);
  // Only the first 200 characters of the SQL appear in the message, which keeps large inserts
  // readable.
  if (!why.empty()) throw std::runtime_error(sql.substr(0, 200) + ": " + why);
}

void ArchiveFiller::Replace(const std::vector<ArchiveRecord>& rows) {
  const auto dbc = static_cast<SQLHDBC>(connection_);
  // With autocommit off, the delete and every insert are committed together by the SQLEndTran
  // below.
  Check(
      SQLSetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT,
                         reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_AUTOCOMMIT_OFF)), 0),
      SQL_HANDLE_DBC, dbc, "autocommit off");
  Execute("delete from ARCHIVE");
  // 600 rows become three inserts of 250, 250 and 100 rows.
  constexpr std::size_t kRowsPerInsert = 250;
  for (std::size_t first = 0; first < rows.size(); first += kRowsPerInsert) {
    std::string sql = "insert into ARCHIVE (TIME, CHAN_NAME, VALUE) values ";
    for (std::size_t i = first; i < rows.size() && i < first + kRowsPerInsert; ++i) {
      if (i != first) sql += ", ";
      sql += "(" + TimeLiteral(rows[i].time) + ", " + ChannelBytes(rows[i].channel) + ", " +
             ValueLiteral(rows[i].value) + ")";
    }
    Execute(sql);
  }
  Check(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_HANDLE_DBC, dbc, "commit");
  Check(
      SQLSetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT,
                         reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_AUTOCOMMIT_ON)), 0),
      SQL_HANDLE_DBC, dbc, "autocommit on");
}

// Each byte becomes two uppercase hex digits, so 'A' (0x41) gives "41"; SQLite casts the blob to
// text, and the other form decodes the hex and reads the bytes as UTF-8.
std::string ArchiveFiller::ChannelBytes(const std::string& channel) const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (const char c : channel) {
    const auto byte = static_cast<unsigned>(static_cast<unsigned char>(c));
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15U];
  }
  if (engine_ == Engine::Sqlite) return "cast(X'" + hex + "' as text)";
  return "convert_from(decode('" + hex + "', 'hex'), 'UTF8')";
}

}  // namespace chanspect::test
