// The shared connection, its bracket, bound statements and private
// connections.  See Database.h for the rules every caller follows.
#include "Database.h"

#include <unordered_map>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <mutex>

#include <sqlite3.h>
#include <sys/stat.h>

#include "Config.h"
#include "LogFile.h"
#include "MutexLock.h"
#include "Prompt.h"
#include "StationUtils.h"
#include "ZvDataFolder.h"
#include "ZvMutex.h"

sqlite3* DatabaseConnection = nullptr;

namespace {

// Guards the connection, the depth and the bracket's path.  Created once,
// never destroyed.
std::atomic<zv::RecursiveTimedMutex*> databaseMutex{nullptr};
std::mutex createGuard;

// Changed only by the thread that holds databaseMutex; atomic so that the
// "already closed" test of another thread reads a whole value.
std::atomic<int> databaseDepth{0};
std::string bracketPath;   // the file the outermost bracket opened (UTF-8, as named)

// Between brackets the connection stays open with no transaction, which
// leaves the file unlocked for other connections and processes exactly as a
// closed one would, and saves reopening the file and reading its schema for
// every bracket.  It is reused only for the same file: same path, and the
// same file on disk (a recreation renames the old file away and copies the
// template in its place).
// The file is also taken as changed when another writer touched it (its
// size or time differ).  The file is looked at when a bracket opens.  A
// bracket that only read leaves the file as that look found it, so the look
// is kept for the next bracket; only a bracket that wrote looks again after
// its commit, for the size and time its own commit gave the file.
sqlite3* idleConnection = nullptr;
std::string idlePath;
struct stat idleStat;
struct stat bracketStat;    // the file as the bracket found it when it opened

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the file found now is the one the idle connection left behind.
bool Unchanged(const struct stat& now, const struct stat& before)
{
    return SameFile(now, before) && now.st_size == before.st_size && now.st_mtim.tv_sec == before.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
}

// Prepared statements of the shared connection, kept from one use to the
// next (and, with the idle connection, from one bracket to the next): a
// score event or an imported line runs the same few statements over and
// over, and preparing them again each time cost more than running them.
// Only the thread holding the bracket touches the cache, so the database
// mutex guards it.  A statement in use is out of the cache, so a nested
// ExecSql of the same text (a row callback running it again) prepares its
// own.  Every statement is finalised before its connection is closed.
struct StatementCache
{
    sqlite3* db = nullptr;
    std::unordered_multimap<std::string, sqlite3_stmt*> ready;
};
StatementCache statementCache;
constexpr size_t kMaxCachedStatements = 64;

void FinalizeCachedStatements(sqlite3* db)
{
    if (db == nullptr || statementCache.db != db)
        return;
    for (auto& entry : statementCache.ready)
        sqlite3_finalize(entry.second);
    statementCache.ready.clear();
    statementCache.db = nullptr;
}

// A ready statement for sql on db, or null.
sqlite3_stmt* TakeCachedStatement(sqlite3* db, const std::string& sql)
{
    if (statementCache.db != db)
        return nullptr;
    auto it = statementCache.ready.find(sql);
    if (it == statementCache.ready.end())
        return nullptr;
    sqlite3_stmt* statement = it->second;
    statementCache.ready.erase(it);
    return statement;
}

// Keeps a statement that ran to its end for the next use of its text.
void ReturnCachedStatement(sqlite3* db, const std::string& sql, sqlite3_stmt* statement)
{
    if (statementCache.db == nullptr && statementCache.ready.empty())
        statementCache.db = db;
    if (statementCache.db != db || statementCache.ready.size() >= kMaxCachedStatements) {
        sqlite3_finalize(statement);
        return;
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    statementCache.ready.emplace(sql, statement);
}

void DropIdleConnection()
{
    FinalizeCachedStatements(idleConnection);
    if (idleConnection)
        sqlite3_close_v2(idleConnection);
    idleConnection = nullptr;
    idlePath.clear();
}

std::mutex overrideGuard;
wxString databasePathOverride;

std::atomic<int> busyTimeoutMs{DatabaseBusyTimeoutMs};

std::mutex counterGuard;
DatabaseCounters counters;

void Count(int DatabaseCounters::*field)
{
    std::lock_guard<std::mutex> g(counterGuard);
    ++(counters.*field);
}

// Runs one of the bracket's own statements; failures are logged with the
// prefix "Unable to read db".
bool RunBracketStatement(const char* sql)
{
    std::string err;
    int rc = ExecSql(DatabaseConnection, sql, {}, UnexpectedRowCallback, nullptr, &err);
    if (rc == SQLITE_OK)
        return true;
    if (!err.empty())
        logError(ZV_HERE, "Unable to read db %s\n%s", sql, err.c_str());
    else
        logError(ZV_HERE, "Unable to read db %s", sql);
    return false;
}

// The canonical form of a file path, for telling whether two paths name the
// same file; the path itself when it cannot be resolved.
std::string CanonicalPath(const std::string& path)
{
    char buffer[PATH_MAX];
    if (realpath(path.c_str(), buffer))
        return buffer;
    return path;
}

void BindValue(sqlite3_stmt* statement, int index, const SqlValue& value)
{
    switch (value.index()) {
    case 0:
        sqlite3_bind_null(statement, index);
        break;
    case 1:
        sqlite3_bind_int64(statement, index, std::get<int64_t>(value));
        break;
    case 2:
        sqlite3_bind_double(statement, index, std::get<double>(value));
        break;
    case 3: {
        const std::string& s = std::get<std::string>(value);
        sqlite3_bind_text(statement, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        std::string s = toNarrow(std::get<wxString>(value));
        sqlite3_bind_text(statement, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

// Built by appending: GCC 12 at -O3 takes "'" + text for an overlapping copy
// (-Wrestrict) and would stop a Release build with warnings as errors.
std::string Quoted(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    out += text;
    out += '\'';
    return out;
}

std::string ValueForLog(const SqlValue& value)
{
    switch (value.index()) {
    case 0:
        return "NULL";
    case 1:
        return std::to_string(std::get<int64_t>(value));
    case 2:
        return std::to_string(std::get<double>(value));
    case 3:
        return Quoted(std::get<std::string>(value));
    default:
        return Quoted(toNarrow(std::get<wxString>(value)));
    }
}

} // namespace

// ---- Folders and paths -------------------------------------------------------

wxString GetDataFolder()
{
    // The station utilities compute the folder once and create it.
    return wxString::FromUTF8(GetAppDataFolderCached()) + "/";
}

wxString GetDatabasePath()
{
    {
        std::lock_guard<std::mutex> g(overrideGuard);
        if (!databasePathOverride.empty())
            return databasePathOverride;
    }
    wxString folder = GetDataFolder();
    zv::MakeFolder((folder + "rcds").utf8_string());
    return folder + "Zorvane2.sdb";
}

void SetDatabasePath(const wxString& path)
{
    std::lock_guard<std::mutex> g(overrideGuard);
    databasePathOverride = path;
}

wxString GetStartupDatabasePath()
{
    return GetDataFolder() + "ZVServer2.sdb";
}

// ---- The shared connection -------------------------------------------------

void CreateDatabaseMutex()
{
    std::lock_guard<std::mutex> g(createGuard);
    if (!databaseMutex.load())
        databaseMutex.store(createMutex());
}

bool OpenDatabase(const char* file, int line)
{
    zv::RecursiveTimedMutex* mutex = databaseMutex.load();
    if (!mutex) {
        CreateDatabaseMutex();
        mutex = databaseMutex.load();
    }
    int rc = mutex ? mutex->Lock(lockTimeout(kLockDatabase)) : zv::kWaitFailed;
    if (rc != zv::kWaitObject0) {
        // Going on would put this thread's statements on a connection that
        // another thread owns: the open fails instead.
        logCritical(ZV_HERE, "Locking Mutex failed rtc=%d %s %d", rc,
                    sourceFileName(file ? file : ""), line);
        return false;
    }

    if (databaseDepth.fetch_add(1) + 1 > 1)
        return true;

    std::string path = GetDatabasePath().utf8_string();
    sqlite3* db = nullptr;
    struct stat found;
    const bool exists = stat(path.c_str(), &found) == 0;
    if (idleConnection && idlePath == path && exists && Unchanged(found, idleStat)) {
        db = idleConnection;
        idleConnection = nullptr;
        bracketStat = found;
    } else {
        DropIdleConnection();
        rc = sqlite3_open(path.c_str(), &db);
        if (rc != SQLITE_OK) {
            logError(ZV_HERE, "Sqlite3 error: %d %s", rc, db ? sqlite3_errmsg(db) : "");
            sqlite3_close(db);
            databaseDepth.fetch_sub(1);
            mutex->Release();
            return false;
        }
        Count(&DatabaseCounters::opens);
        // A file the open itself created is looked at once it is there.
        if (exists)
            bracketStat = found;
        else if (stat(path.c_str(), &bracketStat) != 0)
            bracketStat = {};
    }
    sqlite3_busy_timeout(db, busyTimeoutMs.load());
    DatabaseConnection = db;
    // Resolved only when private work asks: resolving it for every bracket
    // cost a dozen system calls per score event.
    bracketPath = path;

    if (RunBracketStatement("begin"))
        Count(&DatabaseCounters::begins);
    return true;
}

bool CloseDatabase(const char* file, int line)
{
    zv::RecursiveTimedMutex* mutex = databaseMutex.load();
    if (databaseDepth.load() <= 0 || !mutex) {
        logError(ZV_HERE, "DB already closed");
        return true;
    }
    if (!mutex->IsHeldByCurrentThread()) {
        // Another thread's bracket: neither its depth nor its connection is
        // ours to touch.
        logCritical(ZV_HERE, "Release mutex failed rtc=%d %s %d", 0,
                    sourceFileName(file ? file : ""), line);
        return false;
    }

    bool result = true;
    if (databaseDepth.fetch_sub(1) - 1 == 0) {
        const bool wrote = sqlite3_txn_state(DatabaseConnection, nullptr) == SQLITE_TXN_WRITE;
        if (RunBracketStatement("commit"))
            Count(&DatabaseCounters::commits);
        else
            result = false;
        std::string path = GetDatabasePath().utf8_string();
        struct stat st = bracketStat;
        const bool sameFile = !wrote || (stat(path.c_str(), &st) == 0 && SameFile(st, bracketStat));
        if (result && path == bracketPath && sameFile && sqlite3_get_autocommit(DatabaseConnection)) {
            // Committed and idle: kept for the next bracket on this file,
            // which looks at the file before it uses the connection.
            idleConnection = DatabaseConnection;
            idlePath = path;
            idleStat = st;
        } else {
            // A failed commit must not leave its transaction (and the
            // file's lock) behind: closing the connection rolls it back.
            FinalizeCachedStatements(DatabaseConnection);
            int rc = sqlite3_close(DatabaseConnection);
            if (rc != SQLITE_OK) {
                logError(ZV_HERE, "Sqlite3 error: %d %s", rc, sqlite3_errmsg(DatabaseConnection));
                sqlite3_close_v2(DatabaseConnection);   // closes once the last statement is finalised
                result = false;
            }
        }
        DatabaseConnection = nullptr;
        bracketPath.clear();
    }

    if (!mutex->Release()) {
        logCritical(ZV_HERE, "Release mutex failed rtc=%d %s %d", 0,
                    sourceFileName(file ? file : ""), line);
        result = false;
    }
    return result;
}

bool BeginTransaction()
{
    char* err = nullptr;
    int rc = sqlite3_exec(DatabaseConnection, "BEGIN TRANSACTION", UnexpectedRowCallback, nullptr, &err);
    if (rc != SQLITE_OK) {
        logError(ZV_HERE, "Sqlite error %d", rc);
        sqlite3_free(err);
        return false;
    }
    return true;
}

int64_t GetDatabaseFileTime()
{
    wxString path = GetDatabasePath();
    struct stat st;
    if (stat(path.utf8_string().c_str(), &st) != 0) {
        logCritical(ZV_HERE, "File %s doesn't exist", path.utf8_string().c_str());
        ThePrompt().Message("Fault: Database not found", "Database not found!", wxOK);
        return -1;
    }
    return static_cast<int64_t>(st.st_mtime);
}

void SetDatabaseBusyTimeoutMs(int ms)
{
    busyTimeoutMs.store(ms > 0 ? ms : DatabaseBusyTimeoutMs);
}

int GetDatabaseDepth()
{
    return databaseDepth.load();
}

int GetDatabaseWaiters()
{
    zv::RecursiveTimedMutex* mutex = databaseMutex.load();
    return mutex ? mutex->Waiters() : 0;
}

bool DatabaseHeldByThisThread()
{
    zv::RecursiveTimedMutex* mutex = databaseMutex.load();
    return mutex && mutex->IsHeldByCurrentThread() && databaseDepth.load() > 0;
}

DatabaseCounters GetDatabaseCounters()
{
    std::lock_guard<std::mutex> g(counterGuard);
    return counters;
}

// ---- Statements with bound values ------------------------------------------

int ExecSql(sqlite3* db, const std::string& sql, const std::vector<SqlValue>& values,
            SqlRowCallback callback, void* context, std::string* errorText)
{
    if (!db)
        db = DatabaseConnection;
    if (errorText)
        errorText->clear();
    if (!db) {
        if (errorText)
            *errorText = "no database connection";
        return SQLITE_MISUSE;
    }

    // Only the bracket's own connection keeps its statements, and only
    // texts holding one statement.  The shared connection's pointer is read
    // only by the bracket's holder: another thread may be opening it.
    const bool cacheable = DatabaseHeldByThisThread() && db == DatabaseConnection;

    size_t next = 0;   // next value to bind
    const char* tail = sql.c_str();
    std::vector<char*> rowValues;
    std::vector<char*> rowNames;
    while (tail && *tail) {
        sqlite3_stmt* statement = nullptr;
        bool keep = false;
        if (cacheable && tail == sql.c_str())
            statement = TakeCachedStatement(db, sql);
        if (statement) {
            keep = true;
            tail = nullptr;
        } else {
            const char* start = tail;
            int rc = sqlite3_prepare_v2(db, tail, -1, &statement, &tail);
            if (rc != SQLITE_OK) {
                if (errorText)
                    *errorText = sqlite3_errmsg(db);
                return rc;
            }
            if (!statement)   // blank text or a comment
                continue;
            if (cacheable && start == sql.c_str()) {
                const char* rest = tail;
                while (rest && (*rest == ' ' || *rest == '\t' || *rest == '\n' || *rest == '\r' || *rest == ';'))
                    ++rest;
                keep = rest == nullptr || *rest == '\0';
            }
        }
        int rc = SQLITE_OK;

        int parameters = sqlite3_bind_parameter_count(statement);
        for (int i = 1; i <= parameters; ++i) {
            if (next < values.size())
                BindValue(statement, i, values[next++]);
            else
                sqlite3_bind_null(statement, i);
        }

        for (;;) {
            rc = sqlite3_step(statement);
            if (rc == SQLITE_ROW) {
                if (!callback)
                    continue;
                int columns = sqlite3_column_count(statement);
                rowValues.assign(columns, nullptr);
                rowNames.assign(columns, nullptr);
                for (int c = 0; c < columns; ++c) {
                    rowValues[c] = (char*)sqlite3_column_text(statement, c);
                    rowNames[c] = (char*)sqlite3_column_name(statement, c);
                }
                if (callback(context, columns, rowValues.data(), rowNames.data()) != 0) {
                    sqlite3_finalize(statement);
                    if (errorText)
                        *errorText = "query aborted";
                    return SQLITE_ABORT;
                }
                continue;
            }
            break;
        }
        if (rc != SQLITE_DONE) {
            if (errorText)
                *errorText = sqlite3_errmsg(db);
            sqlite3_finalize(statement);
            return rc == SQLITE_OK ? SQLITE_ERROR : rc;
        }
        if (keep)
            ReturnCachedStatement(db, sql, statement);
        else
            sqlite3_finalize(statement);
    }
    return SQLITE_OK;
}

std::string ExpandSqlForLog(const std::string& sql, const std::vector<SqlValue>& values)
{
    std::string out;
    size_t next = 0;
    bool quoted = false;
    for (char c : sql) {
        if (c == '\'')
            quoted = !quoted;
        if (c == '?' && !quoted && next < values.size()) {
            out += ValueForLog(values[next++]);
            continue;
        }
        out += c;
    }
    return out;
}

int UnexpectedRowCallback(void* context, int columns, char** values, char** names)
{
    logError(ZV_HERE, "What are we doing here!");
    return 0;
}

const char* RowValue(int columns, char** values, char** names, const char* name)
{
    for (int i = 0; i < columns; ++i) {
        if (names[i] && strcasecmp(names[i], name) == 0)
            return values[i];
    }
    return nullptr;
}

// ---- Private connections -----------------------------------------------------

PrivateDatabase::PrivateDatabase(const wxString& path)
{
    std::string file = path.utf8_string();
    if (DatabaseHeldByThisThread() && DatabaseConnection && CanonicalPath(file) == CanonicalPath(bracketPath)) {
        // This thread's own bracket holds the file's lock: a second
        // connection would only wait on it.  Work in the bracket instead.
        db_ = DatabaseConnection;
        own_ = false;
        return;
    }
    result_ = sqlite3_open(file.c_str(), &db_);
    if (result_ != SQLITE_OK) {
        logError(ZV_HERE, "Unable to open db %d", result_);
        sqlite3_close(db_);
        db_ = nullptr;
        return;
    }
    own_ = true;
    sqlite3_busy_timeout(db_, busyTimeoutMs.load());
}

PrivateDatabase::~PrivateDatabase()
{
    if (own_ && db_)
        sqlite3_close_v2(db_);
}
