#pragma once
// The driver manager's entry points that the archive calls, as one table.
// On Linux the table is filled by dlopen/dlsym on the first archive
// connection, so a start of the program maps neither unixODBC nor libltdl;
// on Windows it points at the odbc32 the program links. Only types and
// constants come from the ODBC headers.

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include <string>

namespace chanspect {

#define CHANSPECT_ODBC_ENTRY_POINTS(X) \
  X(SQLAllocHandle)                    \
  X(SQLBindCol)                        \
  X(SQLCancel)                         \
  X(SQLColAttributeW)                  \
  X(SQLDisconnect)                     \
  X(SQLDriverConnectW)                 \
  X(SQLExecDirectW)                    \
  X(SQLFetch)                          \
  X(SQLFreeHandle)                     \
  X(SQLFreeStmt)                       \
  X(SQLGetDiagRecW)                    \
  X(SQLGetStmtAttrW)                   \
  X(SQLNumResultCols)                  \
  X(SQLRowCount)                       \
  X(SQLSetConnectAttrW)                \
  X(SQLSetEnvAttr)                     \
  X(SQLSetStmtAttrW)

// Each member has the name and the exact type of the header's declaration,
// so a call through the table reads as the plain ODBC call.
struct OdbcApi {
#define CHANSPECT_ODBC_MEMBER(name) decltype(&::name) name = nullptr;
  CHANSPECT_ODBC_ENTRY_POINTS(CHANSPECT_ODBC_MEMBER)
#undef CHANSPECT_ODBC_MEMBER
};

// The table of `library`, loaded on the first call for that name and kept,
// with the library, for the rest of the process; safe from any thread.
// Throws DataAccessError, worded for the user, when the library or one of
// its entry points is missing; the next call tries again. Windows takes the
// linked odbc32 whatever the name.
const OdbcApi& LoadOdbcApi(const std::string& library);

}  // namespace chanspect
