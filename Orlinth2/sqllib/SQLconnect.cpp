// Pooled connections, the record's construction and destruction, and the
// diagnostics of every ODBC failure.
#include <strings.h>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "LogFile.h"
#include "MutexLock.h"
#include "SQLdirectory.h"
#include "SqlInternal.h"
#include "Utilities.h"

using namespace sqlinternal;

namespace {

using PoolKey = std::tuple<std::string, std::string, std::string>;

// Process-wide state: created on first use, never freed.
SQLHENV env = SQL_NULL_HENV;
// The environment is allocated once per process and shared by every connection.
std::once_flag envOnce;
std::once_flag poolOnce;
// Guards connectionPool and every refCount change of pooled connections.
MutexHandle poolMutex = nullptr;
int poolOwner = 0;
// Keyed on data-source name, user id and password: records with other
// credentials must never be handed another's logged-in connection.
std::map<PoolKey, SQLconnect*>* connectionPool = nullptr;
// Built on first use by theSQLdirectory and never deleted.
std::once_flag directoryOnce;
SQLdirectory* directory = nullptr;

// Data sources whose records keep a connection of their own, outside the
// pool: each name with its comparison length.  None at present.
struct PrivateSource {
    const char* name;
    // The number of leading characters compared, case-insensitively, by isPrivateSource.
    std::size_t length;
};
const std::vector<PrivateSource> kPrivateSources;

// Matches a case-insensitive prefix of each listed name. With the list empty it returns false for
// every name, so every record goes through the pool.
bool isPrivateSource(const std::string& name)
{
    for (const PrivateSource& p : kPrivateSources)
        if (strncasecmp(name.c_str(), p.name, p.length) == 0)
            return true;
    return false;
}

// Any of these phrases, found as a case-sensitive substring anywhere in the diagnostic text, marks
// a failure as a duplicate.
const char* const kDuplicateTexts[] = {
    "Duplicate value in index", "Key violation", "name of the object to be created is identical",
    "duplicate values in the index", "Uniqueness of index", "Duplicate entry", "duplicate rows",
    // SQLite's driver answers HY000 for every constraint; only its unique
    // text says duplicate.
    "UNIQUE constraint failed",
};

} // namespace

namespace sqlinternal {

bool startsWithNoCase(const std::string& text, const std::string& prefix)
{
    // The size check makes a text shorter than the prefix false; ("DB2/LINUX", "db2") is true.
    return text.size() >= prefix.size() && strncasecmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

bool equalsNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Visits diagnostic records 1 to 9 of the handle in turn. It stops at the first record
// SQLGetDiagRec cannot return, or as soon as visit returns false. A null handle visits nothing.
void forEachDiag(SQLSMALLINT handleType, SQLHANDLE handle,
                 const std::function<bool(const char* state, long native, const char* message)>& visit)
{
    if (!handle)
        return;
    for (SQLSMALLINT i = 1; i <= 9; ++i) {
        // An SQLSTATE is five characters plus the terminator.
        SQLCHAR state[6] = {0};
        SQLINTEGER native = 0;
        SQLCHAR message[1024] = {0};
        SQLSMALLINT length = 0;
        if (!ok(SQLGetDiagRec(handleType, handle, i, state, &native, message, sizeof message, &length)))
            return;
        if (!visit(reinterpret_cast<char*>(state), native, reinterpret_cast<char*>(message)))
            return;
    }
}

// Gives one "State: ... Msg: ..." line per diagnostic record, or an empty string when there is
// none.
std::string stateMessages(SQLSMALLINT handleType, SQLHANDLE handle)
{
    std::string text;
    forEachDiag(handleType, handle, [&](const char* state, long, const char* message) {
        text += std::string("State: ") + state + " Msg: " + message + "\n";
        return true;
    });
    return text;
}

// True when any visited record's state equals one of the first count entries of states; visiting
// stops at the first match.
bool hasState(SQLSMALLINT handleType, SQLHANDLE handle, const char* const* states, int count)
{
    bool found = false;
    forEachDiag(handleType, handle, [&](const char* state, long, const char*) {
        for (int k = 0; k < count; ++k)
            if (std::strcmp(state, states[k]) == 0)
                found = true;
        return !found;
    });
    return found;
}

} // namespace sqlinternal

SQLdirectory* theSQLdirectory()
{
    // call_once makes creation safe when several threads call first at the same time.
    std::call_once(directoryOnce, [] { directory = new SQLdirectory(); });
    return directory;
}

// ---------------------------------------------------------------- SQLconnect

SQLconnect::SQLconnect(const std::string& name, const std::string& userid, const std::string& password)
    : name_(name)
{
    connect(name, userid, password);
}

SQLconnect::SQLconnect(const std::string& name) : SQLconnect(name, std::string(), std::string()) {}

// Allocates a connection on the shared environment, sets the login and connection timeouts,
// connects, then reads the isolation options and the DBMS name. Every failure throws an
// SQLexception pointer and leaves hdbc_ null. An empty userid or password is passed as a null
// pointer with length 0.
void SQLconnect::connect(const std::string& name, const std::string& userid, const std::string& password)
{
    // If this lambda throws, std::call_once leaves the flag unset, so the next connect runs it
    // again.
    std::call_once(envOnce, [] {
        if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env) != SQL_SUCCESS)
            throw new SQLexception("Unable to allocate environment");
        if (SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0) != SQL_SUCCESS)
            throw new SQLexception("Unable to set ODBC Version 3");
    });
    SQLHDBC hdbc = SQL_NULL_HDBC;
    SQLRETURN r = SQLAllocHandle(SQL_HANDLE_DBC, env, &hdbc);
    if (!ok(r))
        throw new SQLexception("Unable to connect to driver");
    if (r == SQL_SUCCESS_WITH_INFO)
        logDiag(__FILE__, __LINE__, hdbc);
    hdbc_ = hdbc;
    // The login-timeout result is ignored; a failure to set the connection timeout is only logged.
    SQLSetConnectAttr(hdbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(5), 0);
    if (!ok(SQLSetConnectAttr(hdbc, SQL_ATTR_CONNECTION_TIMEOUT, reinterpret_cast<SQLPOINTER>(15), SQL_IS_INTEGER)))
        logDiag(__FILE__, __LINE__, hdbc);
    name_ = name;
    r = SQLConnect(hdbc, (SQLCHAR*)name.c_str(), SQL_NTS,
                   userid.empty() ? nullptr : (SQLCHAR*)userid.c_str(), userid.empty() ? 0 : SQL_NTS,
                   password.empty() ? nullptr : (SQLCHAR*)password.c_str(), password.empty() ? 0 : SQL_NTS);
    if (!ok(r)) {
        logDiag(__FILE__, __LINE__, hdbc);
        SQLFreeHandle(SQL_HANDLE_DBC, hdbc);
        hdbc_ = nullptr;
        // The password never reaches a log line or an exception text.
        const std::string text = "Bad/Unknown data set name " + name + " U: " + userid + " P: ****";
        logError(ZV_HERE, "%s", text.c_str());
        throw new SQLexception(text);
    }
    SQLUINTEGER options = 0;
    if (!ok(SQLGetInfo(hdbc, SQL_TXN_ISOLATION_OPTION, &options, sizeof options, nullptr)))
        logDiag(__FILE__, __LINE__, hdbc);
    isolationOptions = options;
    // When SQLGetInfo fails, options stays 0 and the isolation level is left unchanged.
    if (options & SQL_TXN_READ_UNCOMMITTED) {
        if (!ok(SQLSetConnectAttr(hdbc, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(SQL_TXN_READ_UNCOMMITTED), 0)))
            logDiag(__FILE__, __LINE__, hdbc);
    }
    // Asked once: the pool and every record on this connection read it.
    SQLCHAR dbms[128] = {0};
    SQLSMALLINT dbmsLength = 0;
    const bool named = ok(SQLGetInfo(hdbc, SQL_DBMS_NAME, dbms, sizeof dbms, &dbmsLength));
    // An empty name gives default flags in flagsForDbms and no DB2 handling.
    dbmsName_ = named ? reinterpret_cast<char*>(dbms) : "";
    try {
        checkDbmsAllowed(dbmsName_, name);
    } catch (SQLexception*) {
        // A refused DBMS is disconnected and freed here, because the destructor would not reach a
        // handle already cleared.
        SQLDisconnect(hdbc);
        SQLFreeHandle(SQL_HANDLE_DBC, hdbc);
        hdbc_ = nullptr;
        throw;
    }
    // Starts at 0; construct raises it to 1 for the record that asked for the connection.
    refCount = 0;
}

void SQLconnect::checkDbmsAllowed(const std::string& dbmsName, const std::string& dsn)
{
    // Compares the whole name, ignoring case.
    if (equalsNoCase(dbmsName, "Visual FoxPro")) {
        const std::string text = "FoxPro not allowed!  Not Thread Safe in ODBC3.0 " + dsn;
        logError(ZV_HERE, "%s", text.c_str());
        throw new SQLexception(text);
    }
}

// Does nothing when connect failed. Failures are logged rather than thrown, since this is a
// destructor.
SQLconnect::~SQLconnect()
{
    if (!hdbc_)
        return;
    if (!ok(SQLDisconnect(hdbc_))) {
        logDiag(__FILE__, __LINE__, hdbc_);
        logError(ZV_HERE, "Unable to disconnect db connection");
    }
    if (!ok(SQLFreeHandle(SQL_HANDLE_DBC, hdbc_))) {
        logDiag(__FILE__, __LINE__, hdbc_);
        logError(ZV_HERE, "Unable to free db connection handle");
    }
}

std::string SQLconnect::getDbmsName() { return dbmsName_; }

bool SQLconnect::isDB2() { return startsWithNoCase(getDbmsName(), "DB2"); }

void SQLconnect::logDiag(const char* file, int line, SqlHandle hdbc)
{
    const std::string text = stateMessages(SQL_HANDLE_DBC, hdbc);
    logInfo(ZV_HERE, "SQL error: File: %s Line: %d\nError: %s", sourceFileName(file), line, text.c_str());
}

// ---------------------------------------------------------------- SQLrecord

SQLrecord::SQLrecord(const std::string& dsnKey) { construct(dsnKey, std::string(), std::string()); }

SQLrecord::SQLrecord(const std::string& dsnKey, const std::string& userid, const std::string& password)
{
    construct(dsnKey, userid, password);
}

// Lower-cases the key and fills empty credentials, the schema and the data-source name from
// SQLdirectory. It then takes either a private connection or a pooled one under poolMutex. A
// pooled entry is shared by raising its count, except when it is null or DB2; in that case a new
// connection with count 0 replaces the entry and is raised to 1. The DBMS flags come last.
void SQLrecord::construct(const std::string& dsnKey, std::string userid, std::string password)
{
    // If createMutex returns null, call_once does not run again, so every later construct throws
    // at the check below.
    std::call_once(poolOnce, [] {
        poolMutex = createMutex();
        connectionPool = new std::map<PoolKey, SQLconnect*>();
    });
    if (!poolMutex) {
        logError(ZV_HERE, "Mutex Creation failed");
        throw new SQLexception("Mutex Creation failed");
    }
    std::string key = dsnKey;   // kept whole, however long
    makeLower(key);
    SQLdirectory* dir = theSQLdirectory();
    if (userid.empty())
        userid = dir->getUserid(key);
    if (password.empty())
        password = dir->getPassword(key);
    schema_ = dir->getSchema(key);
    const std::string name = dir->getName(key);
    poolKey_ = PoolKey(name, userid, password);

    if (isPrivateSource(name)) {
        connection_ = new SQLconnect(name, userid, password);
        connection_->refCount = 1;
        privateConnection_ = true;
    } else {
        // The lock is held to the end of this block; a timeout throws without touching the pool.
        MutexLock lock(poolMutex, 0, &poolOwner);
        if (lock.lock(lockTimeout(kLockLegacy), __FILE__, __LINE__) != 0) {
            logError(ZV_HERE, "SQLconnect/SQLrecord deadlock");
            throw new SQLexception("SQLconnect/SQLrecord deadlocked");
        }
        auto it = connectionPool->find(poolKey_);
        if (it != connectionPool->end()) {
            SQLconnect*& entry = it->second;
            // The DB2 connection that is replaced stays with its record. releaseConnection then
            // finds the entry pointing elsewhere and deletes that connection once its own count of
            // 1 runs out.
            if (entry == nullptr || entry->isDB2())
                entry = new SQLconnect(name, userid, password);   // a DB2 connection is never shared
            connection_ = entry;
            ++connection_->refCount;
        } else {
            // The new connection enters the map with count 1, and this record holds that one
            // reference.
            auto created = std::make_unique<SQLconnect>(name, userid, password);
            created->refCount = 1;
            connection_ = created.release();
            (*connectionPool)[poolKey_] = connection_;
        }
    }
    hdbc_ = connection_->handle();
    dsn_ = name;
    flags = SQLdbmsFlags();
    dbmsName_ = connection_->getDbmsName();
    flags = flagsForDbms(dbmsName_);
    // The record is still built; only a warning is logged.
    if (startsWithNoCase(dbmsName_, "Microsoft SQL Server"))
        logWarning(ZV_HERE, "SQL Server support not implemented");
}

// Paradox and ACCESS must match the whole name, while DB2 matches a prefix, all ignoring case; any
// other DBMS keeps the defaults of SQLdbmsFlags.
SQLdbmsFlags SQLrecord::flagsForDbms(const std::string& dbmsName)
{
    SQLdbmsFlags f;
    if (equalsNoCase(dbmsName, "Paradox")) {
        f.requireupd = 1;
        f.usegrave = 1;
    } else if (equalsNoCase(dbmsName, "ACCESS")) {
        f.usegrave = 1;
    } else if (startsWithNoCase(dbmsName, "DB2")) {
        f.fixFieldNames = 1;
        f.db2PosUpdate = 1;
        f.db2PosDelete = 1;
        f.usegrave = 0;
    }
    return f;
}

SQLrecord::~SQLrecord()
{
    // close runs only when something is open. Its SQLexception pointer is logged and deleted here,
    // because a destructor must not throw.
    if (stmtOpen_ || hstmt_ || hinsert_ || hupdate_ || hdelete_ || !columns_.empty()) {
        try {
            close();
        } catch (SQLexception* e) {
            logError(ZV_HERE, "%s", e->getMessage().c_str());
            delete e;
        }
    }
    releaseConnection();
}

// A private connection is deleted outright. A pooled one loses one reference, and at the last one
// it is deleted and its entry nulled, so the next construct connects anew. For example, two
// records sharing X take the count from 2 to 1, and then X is deleted. A key missing from the map
// means the connection is deleted directly.
void SQLrecord::releaseConnection()
{
    if (!connection_)
        return;
    if (privateConnection_) {
        delete connection_;
        connection_ = nullptr;
        return;
    }
    MutexLock lock(poolMutex, 0, &poolOwner);
    if (lock.lock(lockTimeout(kLockLegacy), __FILE__, __LINE__) != 0) {
        // The count stays: a connection kept open beats one closed under
        // another record.
        logError(ZV_HERE, "SQLconnect/SQLrecord deadlock");
        return;
    }
    auto it = connectionPool->find(poolKey_);
    if (it == connectionPool->end()) {
        delete connection_;
    } else {
        // A DB2 entry is cleared at once, so no later record can be handed that connection while
        // it is going away.
        if (it->second == connection_ && connection_->isDB2())
            it->second = nullptr;
        if (connection_->refCount > 1) {
            --connection_->refCount;
        } else {
            if (it->second == connection_)
                it->second = nullptr;
            delete connection_;
        }
    }
    connection_ = nullptr;
}

// ------------------------------------------------------------- diagnostics

void SQLrecord::logSqlError(const char* file, int line, SQLexception* e, int rtc, SqlHandle hstmt)
{
    // Reset so the flag reflects only this failure.
    e->setDuplicate(false);
    const char* name = sourceFileName(file);
    // A code other than SQL_ERROR, such as SQL_INVALID_HANDLE, yields only "RTC = n"; no
    // diagnostics are read.
    if (rtc != SQL_ERROR) {
        e->setMessage("RTC = " + std::to_string(rtc));
        if (tableName_ != "the_log")
            logError(ZV_HERE, "SQL error: %s File: %s LineNum: %d", e->getMessage().c_str(), name, line);
        return;
    }
    std::string text;
    bool uniqueState = false;
    forEachDiag(SQL_HANDLE_STMT, hstmt, [&](const char* state, long native, const char* message) {
        text += "Native Error = " + std::to_string(native) + " State: " + state + " Msg: " + message + "\n";
        // Only the unique-violation state: other integrity failures (NOT
        // NULL, CHECK, foreign keys) must stay logged.
        if (std::strcmp(state, "23505") == 0)
            uniqueState = true;
        return true;
    });
    e->setMessage(text);
    if (tableName_ == "the_log")
        return;
    // A duplicate is flagged on the exception and not logged; every other error is logged.
    bool duplicate = uniqueState;
    for (const char* phrase : kDuplicateTexts)
        if (text.find(phrase) != std::string::npos)
            duplicate = true;
    if (duplicate)
        e->setDuplicate(true);
    else
        logError(ZV_HERE, "SQL error: %s", text.c_str());
}

void SQLrecord::logSqlInfo(const char* file, int line, SqlHandle hstmt)
{
    if (tableName_ == "the_log")
        return;
    const std::string text = stateMessages(SQL_HANDLE_STMT, hstmt);
    logInfo(ZV_HERE, "SQL info: File %s Line %d\nError: %s", sourceFileName(file), line, text.c_str());
}

void SQLrecord::logConnectionError(const char* file, int line, SqlHandle hdbc)
{
    if (tableName_ == "the_log")
        return;
    const std::string text = stateMessages(SQL_HANDLE_DBC, hdbc);
    logInfo(ZV_HERE, "SQL error: File: %s Line: %d\nError: %s", sourceFileName(file), line, text.c_str());
}

// Returns only by throwing. The exception is a heap pointer that the catcher must delete, as
// ~SQLrecord does; extra, such as the statement text, is appended to its message.
void SQLrecord::throwError(const char* file, int line, int rtc, SqlHandle hstmt, const std::string& extra)
{
    auto* e = new SQLexception();
    logSqlError(file, line, e, rtc, hstmt);
    if (!extra.empty())
        e->setMessage(e->getMessage() + extra);
    throw e;
}
