/*
 * Gives the database tests fresh tournament files copied from the blank template, and a way to
 * look into them with the plain sqlite3 API, apart from the program's shared connection. FreshCopy
 * first enters the runtime folder so the relative template path resolves, then writes a uniquely
 * named copy into the data folder. Query, QueryOne and Exec each open and close their own
 * connection on every call. LogWatch notes the log's size when it is made and later reads only the
 * text appended after that point.
 */
#include "DbTestSupport.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Database.h"
#include "LogFile.h"

namespace dbtest {

std::string DataFolder()
{
    return GetDataFolder().utf8_string();
}

void EnterRuntimeFolder()
{
    const char* runtime = getenv("ZV_RUNTIME_DIR");
    if (!runtime || chdir(runtime) != 0)
        throw std::runtime_error("ZV_RUNTIME_DIR is not usable");
}

std::string NewPath(const std::string& stem)
{
    static std::atomic<int> serial{0};
    // The process id and a counter shared by all threads keep names distinct across parallel test
    // processes and across repeated calls in one process; e.g. stem "connection" in process 4121
    // gives "connection-4121-0.sdb", then "connection-4121-1.sdb".
    return DataFolder() + stem + "-" + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".sdb";
}

std::string FreshCopy(const std::string& name)
{
    EnterRuntimeFolder();
    std::string path = NewPath(name);
    WriteFile(path, ReadFile(DatabaseTemplatePath));
    return path;
}

std::vector<std::vector<std::string>> Query(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    std::vector<std::vector<std::string>> rows;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot open " + path);
    sqlite3_stmt* st = nullptr;
    // On a failed prepare, the message is copied before sqlite3_close because the text belongs to
    // the connection.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        std::string err = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error(err);
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const unsigned char* v = sqlite3_column_text(st, i);
            // The length from sqlite3_column_bytes keeps any embedded zero bytes in the value.
            row.push_back(v ? std::string(reinterpret_cast<const char*>(v), sqlite3_column_bytes(st, i))
                            : std::string("<null>"));
        }
        rows.push_back(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

std::string QueryOne(const std::string& path, const std::string& sql)
{
    auto rows = Query(path, sql);
    return rows.empty() || rows[0].empty() ? std::string("<none>") : rows[0][0];
}

void Exec(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    std::string message = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error(message);
}

std::string Md5sum(const std::string& bytes)
{
    std::string file = NewPath("md5input");
    WriteFile(file, bytes);
    std::string command = "md5sum '" + file + "'";
    FILE* p = popen(command.c_str(), "r");
    char out[64] = {};
    if (!p || !fgets(out, sizeof out, p))
        throw std::runtime_error("md5sum failed");
    pclose(p);
    remove(file.c_str());
    // The hash is the first 32 characters of md5sum's output line; the file name follows it.
    return std::string(out, 32);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

LogWatch::LogWatch() : path_(theLog->currentPath())
{
    struct stat st;
    // A missing log counts as starting at zero, so all of its later text is seen.
    start_ = stat(path_.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

std::string LogWatch::Text() const
{
    std::string all = ReadFile(path_);
    // If the log has shrunk below the starting offset, the result is empty.
    return all.size() > static_cast<size_t>(start_) ? all.substr(start_) : std::string();
}

int LogWatch::Count(const std::string& s) const
{
    std::string text = Text();
    int n = 0;
    // Each search resumes after the end of a match, so overlaps count once: "aaa" in "aaaaaa"
    // gives 2.
    for (size_t at = text.find(s); at != std::string::npos; at = text.find(s, at + s.size()))
        ++n;
    return n;
}

} // namespace dbtest
