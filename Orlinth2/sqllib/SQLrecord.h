// Legacy database access: records (cursors) over pooled ODBC 3 connections.
//
// A caller names a data source by a key of the data-source directory (or by
// its real name), opens a table or statement, binds columns to buffers,
// fetches rows and reads or writes fields by name or number; insert, update
// and deleteRows change rows through the same buffers.
//
// Failures are thrown as a new SQLexception by pointer; the catcher logs and
// deletes it.  Results with information are only logged.
//
// Statement texts: catalog names the library writes into a statement (table
// and column names) are written as given when they are plain (a letter or
// "_" first, then letters, digits and "_", with "." between parts); other
// names are quoted with the driver's identifier quote, and a name holding
// that quote, ";" or NUL is refused.  The SQL text given to open(), a copy's
// selection and the condition of deleteRows() are the caller's own SQL and
// are executed as given: never build them from outside input.
//
// The ODBC headers stay out of this header (they define BOOL, DWORD, ...):
// handles are void pointers and the C and SQL type codes plain ints with the
// ODBC values.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "Utilities.h"   // TimestampStruct: the 16-byte ODBC timestamp

class SQLdirectory;

using SqlHandle = void*;
using SqlLen = long;   // SQLLEN of a 64-bit driver manager

class SQLexception
{
public:
    SQLexception() = default;
    explicit SQLexception(const std::string& message) : message_(message) {}
    ~SQLexception() = default;

    std::string getMessage() const { return message_; }
    void setMessage(const std::string& message) { message_ = message; }
    bool isDuplicate() const { return duplicate_; }
    void setDuplicate(bool duplicate) { duplicate_ = duplicate; }
    int getRowStatus() const { return rowStatus_; }
    void setRowStatus(int status) { rowStatus_ = status; }

private:
    std::string message_;
    int rowStatus_ = 0;
    bool duplicate_ = false;
};

// One result column: its description and, once bound, its buffer.
class SQLcolumn
{
public:
    std::string name;     // normalised
    int colNum = 0;       // from 1
    int bufferSize = 0;
    int actualLen = 0;
    int sqlType = 0;
    int cType = 0;
    int updatable = 0;
    int precision = 0;
    int scale = 0;
    int nullable = 0;
    int ownsBuffer = 0;
    SqlLen strlenInd = 0; // -1 NULL, -3 null-terminated text
    void* buffer = nullptr;

    bool equals(const SQLcolumn& other) const;
    bool lessThan(const SQLcolumn& other) const;
    void dump() const;
    bool matches(const SQLcolumn& other, bool verbose) const;
};

// One ODBC connection, shared by the records of one data source and
// credentials.
class SQLconnect
{
public:
    SQLconnect(const std::string& name, const std::string& userid, const std::string& password);
    explicit SQLconnect(const std::string& name);
    ~SQLconnect();
    SQLconnect(const SQLconnect&) = delete;
    SQLconnect& operator=(const SQLconnect&) = delete;

    void connect(const std::string& name, const std::string& userid, const std::string& password);
    std::string getDbmsName();
    bool isDB2();
    void logDiag(const char* file, int line, SqlHandle hdbc);

    // Throws the refusal of a DBMS this library must not use.
    static void checkDbmsAllowed(const std::string& dbmsName, const std::string& dsn);

    SqlHandle handle() const { return hdbc_; }
    const std::string& name() const { return name_; }
    int refCount = 0;
    std::uint32_t isolationOptions = 0;

private:
    SqlHandle hdbc_ = nullptr;
    std::string name_;
    std::string dbmsName_;   // as the driver named it at connect
};

// The DBMS flags that steer statement building.
struct SQLdbmsFlags {
    unsigned char requireupd = 0;
    unsigned char usegrave = 0;
    unsigned char noPosUpdate = 0;
    unsigned char noPosDelete = 0;
    unsigned char db2PosUpdate = 0;
    unsigned char db2PosDelete = 0;
    unsigned char fixFieldNames = 0;
};

class SQLrecord
{
public:
    explicit SQLrecord(const std::string& dsnKey);
    SQLrecord(const std::string& dsnKey, const std::string& userid, const std::string& password);
    ~SQLrecord();
    SQLrecord(const SQLrecord&) = delete;
    SQLrecord& operator=(const SQLrecord&) = delete;

    // Opening.
    void open(const std::string& table, const std::string& sql);
    void GetPrimaryKeys(const std::string& table);
    void GetTableNames();
    int numColumns();
    void close();

    // Columns.
    void bindColumns();
    void bindColumn(const std::string& name, void* buffer, int cType, int updatable, int size);
    SQLcolumn* describeColumn(int n);
    SQLcolumn* describeBoundColumn(const std::string& name);
    SQLcolumn* describeColumnByName(const std::string& name);
    SQLcolumn* findColumn(int n);
    SQLcolumn* findColumnInfo(int n);
    SQLcolumn* findColumnByName(const std::string& name);
    SQLcolumn* getColumn(const std::string& name);
    bool hasColumn(const std::string& name);
    std::string normaliseName(const std::string& name) const;
    int dump();

    // Fields of the current row.
    void* getField(const std::string& name, int* strlenInd);
    void* getField(const std::string& name);
    void* getField(int n, int* strlenInd);
    void* getField(int n);
    int writeField(const std::string& name, const void* data, int length, int strlenInd);
    int writeField(const std::string& name, const void* data, int length);
    int writeField(int n, const void* data, int length, int strlenInd);
    int writeField(int n, const void* data, int length);
    int getStrlenIndex(int n);
    int getStrlenInd(const std::string& name);
    void setStrlenIndex(int n, int value);
    void setStrlenInd(const std::string& name, int value);
    bool isNull(const std::string& name);
    bool isNull(int n);
    bool writeNull(const std::string& name);
    bool writeNull(int n);

    // Scrolling.
    void fetchNext();
    void fetchFirst();
    void fetchLast();
    void fetchPrior();
    void fetchAbsolute(int row);
    void fetchRelative(int offset);
    int isEOF() const { return eof_; }
    int isDeleted() const { return deleted_; }
    int isOpen() const { return stmtOpen_; }
    // True when the last fetch succeeded with a cut text (01004) or a
    // number out of its buffer's range (22003): the row's buffers do not
    // hold the stored values.
    bool fetchLostData() const { return fetchLostData_; }

    // Changes.
    int insert();
    int update();
    int deleteRows(const std::string& condition);
    // The insert statement of the bound columns, "?" for every value.
    std::string insertText();

    // Diagnostics.
    void logSqlError(const char* file, int line, SQLexception* e, int rtc, SqlHandle hstmt);
    void logSqlInfo(const char* file, int line, SqlHandle hstmt);
    void logConnectionError(const char* file, int line, SqlHandle hdbc);

    // Statement building.
    std::string qualifyTables(const std::string& text) const;
    static std::string qualifyTables(const std::string& text, const std::string& dbmsName, const std::string& schema);
    static std::string rewriteStatement(const std::string& text, const SQLdbmsFlags& flags);
    static SQLdbmsFlags flagsForDbms(const std::string& dbmsName);
    // The text open() executes for a table and SQL text under these flags.
    static std::string openText(const std::string& table, const std::string& sql, const std::string& dbmsName,
                                const std::string& schema, const SQLdbmsFlags& flags, const std::string& quote);
    // A table or column name as a statement text carries it (see above);
    // throws for a name that cannot be written safely.
    std::string sqlName(const std::string& name);
    static std::string sqlName(const std::string& name, const std::string& quote);
    static bool isPlainName(const std::string& name);
    // The driver's identifier quote ("" when it has none).
    const std::string& identifierQuote();

    // Transactions on the record's connection (shared with the other
    // records of its data source).  ddlInTransactions: schema changes run
    // inside a transaction (SQL_TC_ALL), so a rollback undoes a drop.
    // beginTransaction turns autocommit off (throws when refused);
    // endTransaction commits or rolls back and turns autocommit on again,
    // false when the driver refused the commit or rollback.
    bool ddlInTransactions();
    void beginTransaction();
    bool endTransaction(bool commit);

    // Connection attributes.
    const std::string& dbmsName() const { return dbmsName_; }
    const std::string& dsn() const { return dsn_; }
    const std::string& schema() const { return schema_; }
    const std::string& tableName() const { return tableName_; }
    void setTableName(const std::string& table) { tableName_ = table; }
    const std::string& userid() const { return userid_; }
    const std::string& password() const { return password_; }
    SQLconnect* connection() const { return connection_; }
    int boundColumnCount() const { return static_cast<int>(columns_.size()); }

    // The DBMS flags; public as the table tools copy them.
    SQLdbmsFlags flags;

private:
    void construct(const std::string& dsnKey, std::string userid, std::string password);
    void releaseConnection();
    void bindAndKeep(SQLcolumn* column);   // binds at its number, enters it in the map
    void freeChangeStatements();
    void fetch(int orientation, long offset, bool logFirst);
    void allocMain();
    std::string cursorName();
    void throwError(const char* file, int line, int rtc, SqlHandle hstmt, const std::string& extra = std::string());
    void bindParameters(SqlHandle hstmt, bool updatableOnly);
    int rowCount(SqlHandle hstmt);


    bool privateConnection_ = false;
    SqlHandle hdbc_ = nullptr;
    SQLconnect* connection_ = nullptr;
    std::string dbmsName_;
    int eof_ = 1;
    int deleted_ = 1;
    int stmtOpen_ = 0;
    bool fetchLostData_ = false;
    std::string dsn_;
    std::string tableName_;
    std::string schema_;
    std::string userid_;
    std::string password_;
    std::tuple<std::string, std::string, std::string> poolKey_;
    SqlHandle hstmt_ = nullptr;
    SqlHandle hupdate_ = nullptr;
    SqlHandle hinsert_ = nullptr;
    SqlHandle hdelete_ = nullptr;
    std::map<std::string, SQLcolumn*> columns_;
    std::uint16_t rowStatus_ = 0;
    std::uint16_t rowOperation_ = 0;
    unsigned long rowsFetched_ = 0;
    std::string insertStatement_;
    std::string quote_;
    bool quoteKnown_ = false;
};

// The process-wide directory, created by the first record.
SQLdirectory* theSQLdirectory();
