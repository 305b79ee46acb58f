// Set-up shared by the benchmarks: a temporary data folder with an empty
// settings file, whole files read as bytes, and SQL that must succeed.
#pragma once

#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "AppValues.h"
#include "Config.h"
#include "LogFile.h"

namespace bench_support {

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs sql on db; a failure ends the benchmark, whose figures would mean
// nothing.
inline void Exec(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", error ? error : "?");
        std::exit(1);
    }
}

// A prepared statement, or the end of the benchmark.
inline void Prepare(sqlite3* db, const char* sql, sqlite3_stmt** statement)
{
    if (sqlite3_prepare_v2(db, sql, -1, statement, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// One step of a prepared statement that returns no row, then its reset; a
// failure ends the benchmark.
inline void Step(sqlite3* db, sqlite3_stmt* statement)
{
    if (sqlite3_step(statement) != SQLITE_DONE) {
        std::fprintf(stderr, "%s: %s\n", sqlite3_sql(statement), sqlite3_errmsg(db));
        std::exit(1);
    }
    sqlite3_reset(statement);
}

// A fresh folder made from pattern (mkdtemp's "XXXXXX" form) as the data
// folder (APPDATA), the log quiet on the console, and theConfig on an empty
// "bench.ini" there.  Returns the folder.
inline std::string OpenBenchFolder(std::string pattern)
{
    const char* made = mkdtemp(pattern.data());
    const std::string folder = made ? made : "/tmp";
    setenv("APPDATA", folder.c_str(), 1);
    setLogEcho(false);
    InitAppValues();
    const std::string settings = folder + "/bench.ini";
    std::ofstream(settings) << "";
    loadcfg(settings.c_str());
    theConfig = new Config(wxString(settings));
    return folder;
}

// One quiz row per transaction with the plain API on a connection kept
// open and a prepared statement: the floor the program's own storing of a
// score event is measured against.  A file that cannot take the rows ends
// the benchmark at once; a row that fails later is counted in failures
// (the benchmark may have a program to stop first), so that empty or
// failed transactions are never timed as commits.
struct PlainQuizStore {
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    int failures = 0;
    explicit PlainQuizStore(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), sqlite3_errmsg(db));
            std::exit(1);
        }
        Prepare(db, "insert into quiz values(?,?,?,?,?,?,?,?,?,?,?)", &insert);
    }
    ~PlainQuizStore()
    {
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }
    PlainQuizStore(const PlainQuizStore&) = delete;
    PlainQuizStore& operator=(const PlainQuizStore&) = delete;
    // A "TC" ruling of quizzer 2 of team 1; false (and one more failure)
    // when the row was not committed.
    bool Store(int tdrri, int question, int eventNumber, const char* name, const char* parm1, const char* stamp,
               const char* digest)
    {
        if (sqlite3_exec(db, "begin", nullptr, nullptr, nullptr) != SQLITE_OK)
            return Failed();
        sqlite3_bind_int(insert, 1, tdrri);
        sqlite3_bind_int(insert, 2, question);
        sqlite3_bind_int(insert, 3, eventNumber);
        sqlite3_bind_text(insert, 4, name, -1, SQLITE_STATIC);
        sqlite3_bind_int(insert, 5, 1);
        sqlite3_bind_int(insert, 6, 2);
        sqlite3_bind_text(insert, 7, "TC", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 8, parm1, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 9, "", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 10, stamp, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 11, digest, -1, SQLITE_STATIC);
        const bool stored = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
        if (!stored || sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) != SQLITE_OK) {
            Failed();
            sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
            return false;
        }
        return true;
    }

private:
    bool Failed()
    {
        if (failures++ == 0)
            std::fprintf(stderr, "plain commit failed: %s\n", sqlite3_errmsg(db));
        return false;
    }
};

} // namespace bench_support
