// Shared by the library's own sources: the ODBC headers and small helpers.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>

#include "SQLrecord.h"

static_assert(std::is_same_v<SqlLen, SQLLEN>, "indicators are bound as SQLLEN");
static_assert(std::is_same_v<SqlHandle, SQLHANDLE>, "handles are kept as SQLHANDLE");
static_assert(sizeof(TimestampStruct) == sizeof(SQL_TIMESTAMP_STRUCT) &&
                  offsetof(TimestampStruct, year) == offsetof(SQL_TIMESTAMP_STRUCT, year) &&
                  offsetof(TimestampStruct, month) == offsetof(SQL_TIMESTAMP_STRUCT, month) &&
                  offsetof(TimestampStruct, day) == offsetof(SQL_TIMESTAMP_STRUCT, day) &&
                  offsetof(TimestampStruct, hour) == offsetof(SQL_TIMESTAMP_STRUCT, hour) &&
                  offsetof(TimestampStruct, minute) == offsetof(SQL_TIMESTAMP_STRUCT, minute) &&
                  offsetof(TimestampStruct, second) == offsetof(SQL_TIMESTAMP_STRUCT, second) &&
                  offsetof(TimestampStruct, fraction) == offsetof(SQL_TIMESTAMP_STRUCT, fraction),
              "timestamps travel in the driver's own layout");

namespace sqlinternal {

inline bool ok(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

// Whether text begins with prefix, ignoring case.
bool startsWithNoCase(const std::string& text, const std::string& prefix);
bool equalsNoCase(const std::string& a, const std::string& b);

// Calls visit for each of the first nine diagnostic records of a handle
// until it answers false.
void forEachDiag(SQLSMALLINT handleType, SQLHANDLE handle,
                 const std::function<bool(const char* state, long native, const char* message)>& visit);
// The diagnostic records of a handle (at most nine), each as
// "State: %s Msg: %s\n".
std::string stateMessages(SQLSMALLINT handleType, SQLHANDLE handle);
// Whether one of the first nine records has one of the given states.
bool hasState(SQLSMALLINT handleType, SQLHANDLE handle, const char* const* states, int count);

} // namespace sqlinternal
