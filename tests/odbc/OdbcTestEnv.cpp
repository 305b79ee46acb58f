/*
 * Builds one ODBC sandbox for the whole test run and gives tests direct ways to prepare and
 * inspect it. main registers Environment, whose SetUp wipes and recreates folder(), writes the
 * driver list, the two data sources and the data-source directory, and then points the environment
 * variables at them before the first test runs. exec and scalar open the SQLite files directly,
 * without ODBC, so tests can set up tables and check results independently of the code under test.
 * traceCount and logText read the trace and log files again on each call, so their results grow as
 * tests run.
 */
#include "OdbcTestEnv.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "LogFile.h"
#include "Utilities.h"

namespace odbctest {

const std::string& folder()
{
    // Static, so it is built once from the working folder at first call and stays absolute even if
    // the process later changes folder.
    static const std::string path = (std::filesystem::current_path() / "odbc").string();
    return path;
}

std::string sourceDb() { return folder() + "/src.db"; }
std::string destinationDb() { return folder() + "/dst.db"; }
// Relative to the test's own working folder: the driver manager keeps the
// trace file's name in a short buffer and silently cuts a longer one, so an
// absolute path under a deep build folder would trace into another file.
std::string tracePath() { return "odbc/trace.log"; }

void exec(const std::string& db, const std::string& sql)
{
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &error);
    // The message is copied before sqlite3_free releases it, and the handle is closed before the
    // final ASSERT, which only returns from this helper.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(h);
    ASSERT_EQ(rc, SQLITE_OK) << message << "\n" << sql;
}

// Open errors are not checked; a failed prepare or an empty result gives "", while a NULL value
// gives "NULL", so the two can be told apart.
std::string scalar(const std::string& db, const std::string& sql)
{
    sqlite3* h = nullptr;
    sqlite3_open(db.c_str(), &h);
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        out = t ? reinterpret_cast<const char*>(t) : "NULL";
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Reads the log file whole at call time, so it holds everything written so far in the run.
std::string logText() { return readFile(theLog->currentPath()); }

// For example, with function "SQLDisconnect" the mark is "[SQLDisconnect.c]", and a hit counts
// only if the next line starts with two tabs and "Entry:", so exit records are skipped.
int traceCount(const std::string& function)
{
    // Each call is entered once: "[SQLConnect.c][...]\n\t\tEntry:".
    const std::string text = readFile(tracePath());
    const std::string mark = "[" + function + ".c]";
    int n = 0;
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
        const std::size_t line = text.find('\n', at);
        // line < text.size() here, so line + 1 never passes the end and compare cannot throw.
        if (line != std::string::npos && text.compare(line + 1, 8, "\t\tEntry:") == 0)
            ++n;
    }
    return n;
}

namespace {

void write(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

class Environment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Wiping the folder removes the last run's databases, trace and directory, so tables and
        // trace counts start empty.
        std::filesystem::remove_all(folder());
        std::filesystem::create_directories(folder());
        write(folder() + "/odbcinst.ini",
              "[ODBC]\nTrace=Yes\nTraceFile=" + tracePath() +
                  "\n\n[SQLite3]\nDescription=SQLite3 ODBC Driver\n"
                  "Driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n");
        write(folder() + "/odbc.ini", "[zvsrc]\nDriver=SQLite3\nDatabase=" + sourceDb() +
                                          "\nTimeout=2000\n\n[zvdst]\nDriver=SQLite3\nDatabase=" + destinationDb() +
                                          "\nTimeout=2000\n");
        // The key secret uses the same data source as src but has its own user, so the pool gives
        // it its own login. The password is written through rotateLetters so that the directory's
        // reading gives back kSecretPassword.
        write(folder() + "/sqldir", "# data sources of the legacy tests\n"
                                    "dsn.name.src = zvsrc\n"
                                    "dsn.name.dst = zvdst\n"
                                    "dsn.name.dstmain = zvdst\n"
                                    "dsn.schema.dstmain = main\n"
                                    "dsn.name.secret = zvsrc\n"
                                    "dsn.userid.secret = tester\n"
                                    "dsn.password.secret = " +
                                        rotateLetters(kSecretPassword) + "\n");
        // The last argument 1 overwrites any value already set in the shell.
        setenv("ODBCSYSINI", folder().c_str(), 1);
        setenv("ODBCINI", (folder() + "/odbc.ini").c_str(), 1);
        setenv("ZV_SQLDIR", (folder() + "/sqldir").c_str(), 1);
        // Creating a table makes sure each database file exists before any data source is opened.
        exec(sourceDb(), "create table if not exists boot (a integer)");
        exec(destinationDb(), "create table if not exists boot (a integer)");
    }
};

} // namespace

} // namespace odbctest

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new odbctest::Environment());
    // gtest takes ownership of the environment and runs its SetUp before the first test.
    return RUN_ALL_TESTS();
}
