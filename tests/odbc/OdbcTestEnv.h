// A private ODBC set-up for the legacy library's tests: Debian's SQLite
// ODBC driver named in our own odbcinst.ini, two data sources on two SQLite
// files in the test's folder, a data-source directory at the override path,
// and the driver manager's trace to count connects.
#pragma once

#include <string>

namespace odbctest {

// The folder of the set-up (absolute) and its files.
const std::string& folder();
std::string sourceDb();        // data source "zvsrc"
std::string destinationDb();   // data source "zvdst"
std::string tracePath();

// The password the directory holds for key "secret" (stored rotated).
inline constexpr const char* kSecretPassword = "Hunter2Pw";

// Runs SQL on a database file through SQLite itself; fails the test on error.
void exec(const std::string& db, const std::string& sql);
// The first column of the first row as text ("NULL" for a NULL), "" for none.
std::string scalar(const std::string& db, const std::string& sql);

std::string readFile(const std::string& path);
// The process log written so far.
std::string logText();
// How many times the trace shows an ODBC function entered.
int traceCount(const std::string& function);

} // namespace odbctest
