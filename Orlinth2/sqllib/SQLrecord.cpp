// The record: opening, catalog queries, binding, field access, fetching,
// closing, and the column record.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "CopyTable.h"
#include "LogFile.h"
#include "Secrets.h"
#include "SqlInternal.h"
#include "Utilities.h"

using namespace sqlinternal;

namespace {

bool isDateType(int sqlType) { return sqlType == SQL_DATE || sqlType == SQL_TYPE_DATE; }

// Date columns are bound as SQL_C_TIMESTAMP by bindColumns, so the time part is cleared to keep a
// date value a pure date; the size check skips buffers too small for the struct, as a caller-bound
// buffer may be.
void zeroTime(SQLcolumn& c)
{
    if (isDateType(c.sqlType) && c.buffer && c.bufferSize >= static_cast<int>(sizeof(TimestampStruct))) {
        auto* ts = static_cast<TimestampStruct*>(c.buffer);
        ts->hour = ts->minute = ts->second = 0;
        ts->fraction = 0;
    }
}

// Only buffers that bindColumns allocated are freed; a buffer handed in through bindColumn stays
// the caller's.
void freeColumn(SQLcolumn* c)
{
    if (c->ownsBuffer)
        std::free(c->buffer);
    delete c;
}

} // namespace

// ------------------------------------------------------------- statements

std::string SQLrecord::rewriteStatement(const std::string& text, const SQLdbmsFlags& f)
{
    // Cuts " for update of <columns>" down to " for update", then walks the text: each backquote
    // flips the quoted state and is kept under usegrave or becomes a space otherwise, and with
    // fixFieldNames spaces inside quotes are dropped. With usegrave 0 and fixFieldNames 1, "select
    // `first name` from t" becomes "select  firstname  from t". The cut matches only the
    // lower-case phrase.
    std::string in = text;
    const std::size_t at = in.find(" for update of");
    if (at != std::string::npos)
        in.erase(at + std::strlen(" for update"));
    std::string out;
    out.reserve(in.size());
    bool quoted = false;
    for (char c : in) {
        if (c == '`') {
            quoted = !quoted;
            out += f.usegrave ? '`' : ' ';
        } else if (quoted && c == ' ' && f.fixFieldNames) {
            continue;
        } else {
            out += c;
        }
    }
    return out;
}

std::string SQLrecord::qualifyTables(const std::string& text) const
{
    return qualifyTables(text, dbmsName_, schema_);
}

std::string SQLrecord::qualifyTables(const std::string& text, const std::string& dbmsName, const std::string& schema)
{
    // Paradox and an empty schema leave the text alone. The table list starts after the first "
    // from " for select, after "insert into ", at offset 7 for update, or after the first "from "
    // for delete, and runs to the next space; a list already holding a dot is kept. Each
    // comma-separated name gets the schema in front, taken from the lower-cased copy, so with
    // schema "acct" "SELECT * FROM Orders,Lines WHERE x=1" becomes "SELECT * FROM
    // acct.orders,acct.lines WHERE x=1".
    if (equalsNoCase(dbmsName, "Paradox") || schema.empty())
        return text;
    const std::string low = toLower(text);
    std::size_t start = std::string::npos;
    auto after = [&](const std::string& word) -> std::size_t {
        const std::size_t p = low.find(word);
        return p == std::string::npos ? std::string::npos : p + word.size();
    };
    if (low.rfind("select ", 0) == 0)
        start = after(" from ");
    else if (low.rfind("insert ", 0) == 0)
        start = after("insert into ");
    else if (low.rfind("update ", 0) == 0)
        start = std::strlen("update ");
    else if (low.rfind("delete ", 0) == 0)
        start = after("from ");
    // Any other statement, or one whose keyword is not found, comes back unchanged.
    if (start == std::string::npos || start > low.size())
        return text;
    std::size_t end = low.find(' ', start);
    if (end == std::string::npos)
        end = low.size();
    const std::string word = low.substr(start, end - start);
    if (word.find('.') != std::string::npos)
        return text;
    std::string qualified;
    std::size_t from = 0;
    while (true) {
        const std::size_t comma = word.find(',', from);
        qualified += schema + "." + word.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (comma == std::string::npos)
            break;
        qualified += ",";
        from = comma + 1;
    }
    return text.substr(0, start) + qualified + text.substr(end);
}

// A plain name is one or more dot-separated parts, each a letter or underscore followed by
// letters, digits or underscores: "a.b_1" passes, while "", "1a", "a." and "a..b" fail.
bool SQLrecord::isPlainName(const std::string& name)
{
    if (name.empty())
        return false;
    bool partStart = true;
    for (unsigned char c : name) {
        if (c == '.') {
            if (partStart)
                return false;
            partStart = true;
            continue;
        }
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (partStart ? !letter : !(letter || digit))
            return false;
        partStart = false;
    }
    return !partStart;
}

// Plain names pass through; otherwise each part that is not plain is wrapped in the quote, so with
// quote "\"" the name "my table.x" becomes "\"my table\".x". A part is refused by throwing when
// the quote is empty or a single space (the ODBC answer when quoting is unsupported), or when the
// part is empty or holds the quote, ';' or a NUL; a dot always splits a name.
std::string SQLrecord::sqlName(const std::string& name, const std::string& quote)
{
    if (isPlainName(name))
        return name;
    std::string out;
    std::size_t from = 0;
    while (true) {
        const std::size_t dot = name.find('.', from);
        const std::string part = name.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
        if (isPlainName(part)) {
            out += part;
        } else {
            const bool unusable = quote.empty() || quote == " " || part.empty() ||
                                  part.find(quote) != std::string::npos || part.find(';') != std::string::npos ||
                                  part.find('\0') != std::string::npos;
            if (unusable)
                throw new SQLexception("Name refused in a statement: " + EscapeLogText(name));
            out += quote + part + quote;
        }
        if (dot == std::string::npos)
            break;
        out += ".";
        from = dot + 1;
    }
    return out;
}

std::string SQLrecord::sqlName(const std::string& name) { return sqlName(name, identifierQuote()); }

// The driver is asked once per record: quoteKnown_ is set even when SQLGetInfo fails, leaving
// quote_ as it was. The zeroed eight-byte buffer keeps the copied text terminated.
const std::string& SQLrecord::identifierQuote()
{
    if (!quoteKnown_) {
        SQLCHAR q[8] = {0};
        SQLSMALLINT length = 0;
        if (ok(SQLGetInfo(hdbc_, SQL_IDENTIFIER_QUOTE_CHAR, q, sizeof q, &length)))
            quote_ = reinterpret_cast<char*>(q);
        quoteKnown_ = true;
    }
    return quote_;
}

// ----------------------------------------------------------- transactions

bool SQLrecord::ddlInTransactions()
{
    // True only for SQL_TC_ALL, where both data-definition and data-manipulation statements may
    // run inside a transaction; a failing SQLGetInfo counts as false.
    SQLUSMALLINT capable = SQL_TC_NONE;
    return ok(SQLGetInfo(hdbc_, SQL_TXN_CAPABLE, &capable, sizeof capable, nullptr)) && capable == SQL_TC_ALL;
}

void SQLrecord::beginTransaction()
{
    // Turning autocommit off opens a manual transaction, so every statement on hdbc_ joins it
    // until endTransaction.
    const SQLRETURN r = SQLSetConnectAttr(hdbc_, SQL_ATTR_AUTOCOMMIT,
                                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_AUTOCOMMIT_OFF)),
                                          SQL_IS_UINTEGER);
    if (!ok(r)) {
        logConnectionError(__FILE__, __LINE__, hdbc_);
        throw new SQLexception("Unable to start a transaction");
    }
}

bool SQLrecord::endTransaction(bool commit)
{
    // The transaction is ended before autocommit goes back on, because under ODBC switching
    // autocommit on commits any open transaction; the restore is tried even when ending failed,
    // and its result is ignored.
    const bool ended = ok(SQLEndTran(SQL_HANDLE_DBC, hdbc_, commit ? SQL_COMMIT : SQL_ROLLBACK));
    if (!ended)
        logConnectionError(__FILE__, __LINE__, hdbc_);
    SQLSetConnectAttr(hdbc_, SQL_ATTR_AUTOCOMMIT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_AUTOCOMMIT_ON)), SQL_IS_UINTEGER);
    return ended;
}

// ---------------------------------------------------------------- opening

void SQLrecord::allocMain()
{
    // Any earlier main statement is freed first, with its cursor; if the new allocation fails,
    // hstmt_ stays null and the exception is thrown.
    if (hstmt_) {
        SQLFreeHandle(SQL_HANDLE_STMT, hstmt_);
        hstmt_ = nullptr;
    }
    SQLHSTMT h = SQL_NULL_HSTMT;
    const SQLRETURN r = SQLAllocHandle(SQL_HANDLE_STMT, hdbc_, &h);
    if (!ok(r)) {
        auto* e = new SQLexception();
        logSqlError(__FILE__, __LINE__, e, r, nullptr);
        throw e;
    }
    hstmt_ = h;
}

std::string SQLrecord::openText(const std::string& table, const std::string& sql, const std::string& dbmsName,
                                const std::string& schema, const SQLdbmsFlags& f, const std::string& quote)
{
    // With usegrave set and fixFieldNames clear the rewrite is skipped, so the text keeps any "for
    // update of" list. An empty sql yields a default select with the table quoted by sqlName
    // unless usegrave: table "orders" with requireupd gives "select * from orders for update of
    // *". This default is built after qualifyTables and gets no schema from it.
    std::string text = sql;
    if (f.fixFieldNames || !f.usegrave)
        text = rewriteStatement(text, f);
    text = qualifyTables(text, dbmsName, schema);
    if (text.empty()) {
        text = "select * from " + (f.usegrave ? table : sqlName(table, quote));
        if (f.requireupd)
            text += " for update of *";
    }
    return text;
}

void SQLrecord::open(const std::string& table, const std::string& sql)
{
    // tableName_ keeps only what follows the first dot, and DB2 with a schema gets it put back:
    // "sales.orders" with schema "ACCT" becomes "ACCT.orders".
    std::string name = table;
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos)
        name = name.substr(dot + 1);
    if (startsWithNoCase(dbmsName_, "DB2") && !schema_.empty())
        name = schema_ + "." + name;
    tableName_ = name;

    const std::string text = openText(table, sql, dbmsName_, schema_, flags, identifierQuote());
    allocMain();
    // Only a private connection running text without "for update" gets a read-only, static cursor;
    // all else gets lock concurrency and a keyset-driven cursor. Attribute failures are only
    // logged.
    const bool readOnly = privateConnection_ && text.find("for update") == std::string::npos;
    if (!ok(SQLSetStmtAttr(hstmt_, SQL_ATTR_CONCURRENCY,
                           reinterpret_cast<SQLPOINTER>(readOnly ? SQL_CONCUR_READ_ONLY : SQL_CONCUR_LOCK), 0)))
        logSqlInfo(__FILE__, __LINE__, hstmt_);
    // One row per fetch, so the single members rowStatus_, rowOperation_ and rowsFetched_ can take
    // the driver's per-row values; their addresses go to the driver, so the record must not move
    // while hstmt_ is in use.
    SQLSetStmtAttr(hstmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
    if (!ok(SQLSetStmtAttr(hstmt_, SQL_ATTR_CURSOR_TYPE,
                           reinterpret_cast<SQLPOINTER>(readOnly ? SQL_CURSOR_STATIC : SQL_CURSOR_KEYSET_DRIVEN), 0)))
        logSqlInfo(__FILE__, __LINE__, hstmt_);
    // Drivers without scrollable cursors or row-operation arrays change or
    // refuse these; the statement still runs forward.
    if (!ok(SQLSetStmtAttr(hstmt_, SQL_ATTR_CURSOR_SCROLLABLE, reinterpret_cast<SQLPOINTER>(SQL_SCROLLABLE), 0)))
        logSqlInfo(__FILE__, __LINE__, hstmt_);
    if (!ok(SQLSetStmtAttr(hstmt_, SQL_ATTR_ROW_STATUS_PTR, &rowStatus_, 0)))
        logSqlInfo(__FILE__, __LINE__, hstmt_);
    if (!ok(SQLSetStmtAttr(hstmt_, SQL_ATTR_ROW_OPERATION_PTR, &rowOperation_, 0)))
        logSqlInfo(__FILE__, __LINE__, hstmt_);
    if (!ok(SQLSetStmtAttr(hstmt_, SQL_ATTR_ROWS_FETCHED_PTR, &rowsFetched_, 0)))
        logSqlInfo(__FILE__, __LINE__, hstmt_);

    const SQLRETURN r = SQLExecDirect(hstmt_, (SQLCHAR*)text.c_str(), SQL_NTS);
    // SQL_NO_DATA is accepted, as a searched update or delete that touches no row returns it.
    if (!ok(r) && r != SQL_NO_DATA) {
        auto* e = new SQLexception();
        logSqlError(__FILE__, __LINE__, e, r, hstmt_);
        logError(ZV_HERE, "SQLStr = %s", text.c_str());
        throw e;
    }
    if (r == SQL_SUCCESS_WITH_INFO)
        logSqlInfo(__FILE__, __LINE__, hstmt_);
    stmtOpen_ = 1;
}

// Replaces the main statement with the catalog result of primary keys for the table part after the
// first dot. DB2 needs a schema: without one a message is printed and nothing is opened, though
// tableName_ is already set. For DB2 schema and table go upper-cased; other drivers get a null
// schema.
void SQLrecord::GetPrimaryKeys(const std::string& table)
{
    std::string name = table;
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos)
        name = name.substr(dot + 1);
    tableName_ = name;
    const bool db2 = startsWithNoCase(dbmsName_, "DB2");
    if (db2 && schema_.empty()) {
        std::printf("GetPrimaryKeys Requires Schema for DB2\n");
        return;
    }
    allocMain();
    std::string schema = schema_;
    std::string tableText = name;
    if (db2) {
        makeUpper(schema);
        makeUpper(tableText);
    }
    const SQLRETURN r = SQLPrimaryKeys(hstmt_, nullptr, 0, db2 ? (SQLCHAR*)schema.c_str() : nullptr,
                                       db2 ? SQL_NTS : 0, (SQLCHAR*)tableText.c_str(), SQL_NTS);
    if (!ok(r))
        throwError(__FILE__, __LINE__, r, hstmt_);
    stmtOpen_ = 1;
}

// Opens a catalog result of all objects of type TABLE; only DB2 is narrowed to the upper-cased
// schema, while other drivers get a null schema and so no schema filter.
void SQLrecord::GetTableNames()
{
    const bool db2 = startsWithNoCase(dbmsName_, "DB2");
    if (db2 && schema_.empty()) {
        std::printf("GetTableNames Requires Schema for DB2\n");
        return;
    }
    allocMain();
    std::string schema = schema_;
    makeUpper(schema);
    const SQLRETURN r = SQLTables(hstmt_, nullptr, 0, db2 ? (SQLCHAR*)schema.c_str() : nullptr, db2 ? SQL_NTS : 0,
                                  (SQLCHAR*)"%", SQL_NTS, (SQLCHAR*)"TABLE", SQL_NTS);
    if (!ok(r))
        throwError(__FILE__, __LINE__, r, hstmt_);
    stmtOpen_ = 1;
}

int SQLrecord::numColumns()
{
    SQLSMALLINT n = 0;
    const SQLRETURN r = SQLNumResultCols(hstmt_, &n);
    if (!ok(r))
        throwError(__FILE__, __LINE__, r, hstmt_);
    return n;
}

// The update and insert handles are dropped whenever the set of bound columns changes; the delete
// handle is kept.
void SQLrecord::freeChangeStatements()
{
    if (hupdate_) {
        SQLFreeHandle(SQL_HANDLE_STMT, hupdate_);
        hupdate_ = nullptr;
    }
    if (hinsert_) {
        SQLFreeHandle(SQL_HANDLE_STMT, hinsert_);
        hinsert_ = nullptr;
    }
}

// Every handle is freed and nulled even after a failure; only the first failure is logged and
// kept, and it is thrown after the columns are freed and stmtOpen_ cleared, so the record ends
// closed either way.
void SQLrecord::close()
{
    SQLexception* failure = nullptr;
    for (SqlHandle* h : {&hstmt_, &hinsert_, &hupdate_, &hdelete_}) {
        if (!*h)
            continue;
        const SQLRETURN r = SQLFreeHandle(SQL_HANDLE_STMT, *h);
        if (!ok(r) && !failure) {
            failure = new SQLexception();
            logSqlError(__FILE__, __LINE__, failure, r, *h);
        }
        *h = nullptr;
    }
    for (auto& [name, column] : columns_)
        freeColumn(column);
    columns_.clear();
    stmtOpen_ = 0;
    if (failure)
        throw failure;
}

// ---------------------------------------------------------------- columns

std::string SQLrecord::normaliseName(const std::string& name) const
{
    return normalizeColumnName(name, flags.fixFieldNames != 0);
}

// Returns a new column the caller owns, or null when the driver cannot describe column n, which
// includes a number past the last column. The 40-byte buffer holds at most 39 name characters,
// which is why hasColumn cuts its argument to 39.
SQLcolumn* SQLrecord::describeColumn(int n)
{
    SQLCHAR name[40] = {0};
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    const SQLRETURN r = SQLDescribeCol(hstmt_, static_cast<SQLUSMALLINT>(n), name, sizeof name, &nameLength, &type,
                                       &size, &digits, &nullable);
    if (!ok(r)) {
        logSqlInfo(__FILE__, __LINE__, hstmt_);
        return nullptr;
    }
    auto* c = new SQLcolumn();
    c->name = normaliseName(reinterpret_cast<char*>(name));
    c->sqlType = type;
    c->precision = static_cast<int>(size);
    c->scale = digits;
    c->nullable = nullable;
    c->colNum = n;
    return c;
}

// The result is a fresh description the caller must delete; null means no such bound column.
SQLcolumn* SQLrecord::describeBoundColumn(const std::string& name)
{
    SQLcolumn* bound = getColumn(name);
    return bound ? describeColumn(bound->colNum) : nullptr;
}

// Walks columns from 1 until describing fails, comparing normalised names exactly; misses are
// deleted and the match is returned for the caller to delete.
SQLcolumn* SQLrecord::describeColumnByName(const std::string& name)
{
    const std::string wanted = normaliseName(name);
    for (int n = 1;; ++n) {
        SQLcolumn* c = describeColumn(n);
        if (!c)
            return nullptr;
        if (c->name == wanted)
            return c;
        delete c;
    }
}

// Each result column gets its own zero-filled buffer sized by type: long text a fixed 131072
// bytes, CHAR(10) or VARCHAR(10) 12 bytes, any numeric an 8-byte double, integers a 4-byte long,
// dates and times a 16-byte timestamp. A column named "defprimkey" and columns of other types stay
// unbound. A bind failure throws from bindAndKeep and leaves the columns bound so far in place.
void SQLrecord::bindColumns()
{
    const int count = numColumns();
    for (int n = 1; n <= count; ++n) {
        SQLcolumn* c = describeColumn(n);
        if (!c)
            continue;   // logged; the column stays unbound
        if (equalsNoCase(c->name, "defprimkey")) {
            delete c;
            continue;
        }
        switch (c->sqlType) {
        case SQL_LONGVARCHAR:
            c->cType = SQL_C_CHAR;
            c->bufferSize = 131072;
            break;
        case SQL_CHAR:
        case SQL_VARCHAR:
            c->cType = SQL_C_CHAR;
            c->bufferSize = c->precision + 2;
            break;
        case SQL_NUMERIC:
        case SQL_DECIMAL:
        case SQL_FLOAT:
        case SQL_REAL:
        case SQL_DOUBLE:
            c->cType = SQL_C_DOUBLE;
            c->bufferSize = 8;
            break;
        case SQL_INTEGER:
        case SQL_SMALLINT:
            c->cType = SQL_C_LONG;
            c->bufferSize = 4;
            break;
        case SQL_DATE:
        case SQL_TIME:
        case SQL_TIMESTAMP:
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME:
        case SQL_TYPE_TIMESTAMP:
            c->cType = SQL_C_TIMESTAMP;
            c->bufferSize = 16;
            break;
        default:
            // Left out: a column without a buffer could not be read.
            logError(ZV_HERE, "Unknown type %d", c->sqlType);
            delete c;
            continue;
        }
        c->buffer = std::calloc(1, static_cast<std::size_t>(c->bufferSize));
        // Timestamp buffers start at 1970-01-01 so a value read before any fetch is a valid date.
        if (c->cType == SQL_C_TIMESTAMP) {
            auto* ts = static_cast<TimestampStruct*>(c->buffer);
            ts->year = 1970;
            ts->month = 1;
            ts->day = 1;
        }
        c->strlenInd = SQL_NTS;
        c->updatable = 1;
        c->ownsBuffer = 1;
        bindAndKeep(c);
    }
    freeChangeStatements();
}

// On a failed bind the column is freed before throwing, so the caller must not touch it. A bound
// column with the same normalised name is freed, with its owned buffer, and replaced.
void SQLrecord::bindAndKeep(SQLcolumn* c)
{
    const SQLRETURN r = SQLBindCol(hstmt_, static_cast<SQLUSMALLINT>(c->colNum), static_cast<SQLSMALLINT>(c->cType),
                                   c->buffer, c->bufferSize, &c->strlenInd);
    if (!ok(r)) {
        freeColumn(c);
        throwError(__FILE__, __LINE__, r, hstmt_);
    }
    // A column of the same name is replaced.
    auto it = columns_.find(c->name);
    if (it != columns_.end()) {
        freeColumn(it->second);
        it->second = c;
    } else {
        columns_[c->name] = c;
    }
}

// Binds a buffer the caller keeps owning and must keep alive while bound, since fetches write into
// it and close does not free it. The first result column whose normalised name matches without
// case is used; none throws "Unknown field name".
void SQLrecord::bindColumn(const std::string& name, void* buffer, int cType, int updatable, int size)
{
    const std::string wanted = normaliseName(name);
    const int count = numColumns();
    for (int n = 1; n <= count; ++n) {
        SQLcolumn* c = describeColumn(n);
        if (!c)
            continue;   // a column that cannot be described is not the one asked for
        if (!equalsNoCase(c->name, wanted)) {
            delete c;
            continue;
        }
        c->strlenInd = SQL_NTS;
        c->cType = cType;
        c->buffer = buffer;
        c->updatable = updatable;
        c->bufferSize = size;
        c->ownsBuffer = 0;
        bindAndKeep(c);
        freeChangeStatements();
        return;
    }
    throw new SQLexception("Unknown field name " + name);
}

SQLcolumn* SQLrecord::findColumn(int n)
{
    for (auto& [name, c] : columns_)
        if (c->colNum == n)
            return c;
    return nullptr;
}

SQLcolumn* SQLrecord::findColumnInfo(int n) { return findColumn(n); }

// Compares without case but does not normalise, unlike getColumn, which normalises and then looks
// up the map key exactly.
SQLcolumn* SQLrecord::findColumnByName(const std::string& name)
{
    for (auto& [key, c] : columns_)
        if (equalsNoCase(c->name, name))
            return c;
    return nullptr;
}

SQLcolumn* SQLrecord::getColumn(const std::string& name)
{
    auto it = columns_.find(normaliseName(name));
    return it == columns_.end() ? nullptr : it->second;
}

// Lower-cases and cuts to 39 characters, the longest name describeColumn can return, but applies
// no other normalising.
bool SQLrecord::hasColumn(const std::string& name)
{
    return columns_.count(toLower(name.substr(0, 39))) != 0;
}

int SQLrecord::dump()
{
    for (auto& [name, c] : columns_)
        logInfo(ZV_HERE, "Name = %s", name.c_str());
    return 0;
}

// ----------------------------------------------------------------- fields

void* SQLrecord::getField(const std::string& name, int* strlenInd)
{
    // An unknown name logs the bound names and returns null. The indicator is reported as fetched,
    // before a null value gets insertDefDataonNull, and date columns lose their time part on every
    // read.
    SQLcolumn* c = getColumn(name);
    if (!c) {
        std::string names;
        for (auto& [key, col] : columns_)
            names += "\n\t" + key;
        logError(ZV_HERE, "Invalid fieldname %s", name.c_str());
        logError(ZV_HERE, "Invalid fieldname: %s\tParamBind size=%d\nField Names: %s", name.c_str(),
                 static_cast<int>(columns_.size()), names.c_str());
        return nullptr;
    }
    if (strlenInd)
        *strlenInd = static_cast<int>(c->strlenInd);
    if (c->strlenInd == SQL_NULL_DATA)
        insertDefDataonNull(*c);
    zeroTime(*c);
    return c->buffer;
}

void* SQLrecord::getField(const std::string& name) { return getField(name, nullptr); }

void* SQLrecord::getField(int n, int* strlenInd)
{
    SQLcolumn* c = findColumn(n);
    return c ? getField(c->name, strlenInd) : nullptr;
}

void* SQLrecord::getField(int n) { return getField(n, nullptr); }

// Copies at most the room left: a CHAR(10) column has a 12-byte buffer, so a 15-byte write keeps
// 11 bytes with the terminator at index 11. Truncation is logged except for table "the_log"; a
// negative length writes nothing, and the indicator is stored as given.
int SQLrecord::writeField(const std::string& name, const void* data, int length, int strlenInd)
{
    SQLcolumn* c = getColumn(name);
    if (!c) {
        logError(ZV_HERE, "Invalid field name %s", name.c_str());
        return -1;
    }
    const bool text = c->cType == SQL_C_CHAR;
    // A text keeps room for its terminator: the statements read it as a
    // null-terminated text.
    const int room = text ? c->bufferSize - 1 : c->bufferSize;
    if (length > room) {
        length = room;
        if (tableName_ != "the_log")
            logError(ZV_HERE, "Truncated data %s", name.c_str());
    }
    if (length < 0)
        length = 0;
    c->strlenInd = strlenInd;
    std::memcpy(c->buffer, data, static_cast<std::size_t>(length));
    if (text)
        static_cast<char*>(c->buffer)[length] = '\0';
    zeroTime(*c);
    return 0;
}

int SQLrecord::writeField(const std::string& name, const void* data, int length)
{
    return writeField(name, data, length, SQL_NTS);
}

int SQLrecord::writeField(int n, const void* data, int length, int strlenInd)
{
    SQLcolumn* c = findColumn(n);
    // An unbound column number writes nothing and returns 0, where the named form returns -1.
    return c ? writeField(c->name, data, length, strlenInd) : 0;
}

int SQLrecord::writeField(int n, const void* data, int length) { return writeField(n, data, length, SQL_NTS); }

// These accessors throw a heap-allocated SQLexception for an unknown column; the named ones use
// findColumnByName and so compare without case and without normalising.
int SQLrecord::getStrlenIndex(int n)
{
    SQLcolumn* c = findColumn(n);
    if (!c)
        throw new SQLexception("SQLrecord::getStrlenIndex() Column " + std::to_string(n) + " not found");
    return static_cast<int>(c->strlenInd);
}

int SQLrecord::getStrlenInd(const std::string& name)
{
    SQLcolumn* c = findColumnByName(name);
    if (!c)
        throw new SQLexception("SQLrecord::getStrlenInd () Column " + name + " not found");
    return static_cast<int>(c->strlenInd);
}

void SQLrecord::setStrlenIndex(int n, int value)
{
    SQLcolumn* c = findColumn(n);
    if (!c)
        throw new SQLexception("SQLrecord::setStrlenIndex() Column " + std::to_string(n) + " not found");
    c->strlenInd = value;
}

void SQLrecord::setStrlenInd(const std::string& name, int value)
{
    SQLcolumn* c = findColumnByName(name);
    if (!c)
        throw new SQLexception("SQLrecord::setStrlenInd() Column " + name + " not found");
    c->strlenInd = value;
}

bool SQLrecord::isNull(const std::string& name)
{
    SQLcolumn* c = findColumnByName(name);
    if (!c)
        throw new SQLexception("SQLrecord::isNull() Column " + name + " not found");
    return c->strlenInd == SQL_NULL_DATA;
}

bool SQLrecord::isNull(int n)
{
    SQLcolumn* c = findColumn(n);
    if (!c)
        throw new SQLexception("SQLrecord::isNull() Column " + std::to_string(n) + " not found");
    return c->strlenInd == SQL_NULL_DATA;
}

bool SQLrecord::writeNull(const std::string& name)
{
    SQLcolumn* c = findColumnByName(name);
    if (!c)
        throw new SQLexception("SQLrecord::writeNull() Column " + name + " not found");
    c->strlenInd = SQL_NULL_DATA;
    return true;
}

bool SQLrecord::writeNull(int n)
{
    SQLcolumn* c = findColumn(n);
    if (!c)
        throw new SQLexception("SQLrecord::writeNull() Column " + std::to_string(n) + " not found");
    c->strlenInd = SQL_NULL_DATA;
    return true;
}

// --------------------------------------------------------------- fetching

void SQLrecord::fetch(int orientation, long offset, bool logFirst)
{
    // fetchLostData_ is reset on each fetch and set only when the warning carries SQLSTATE 01004
    // (string data truncated) or 22003 (numeric value out of range). SQL_NO_DATA sets eof_; a row
    // with status SQL_ROW_ERROR always throws with that status, and only fetchFirst logs the
    // diagnostics first.
    fetchLostData_ = false;
    const SQLRETURN r = SQLFetchScroll(hstmt_, static_cast<SQLSMALLINT>(orientation), offset);
    if (!ok(r) && r != SQL_NO_DATA)
        throwError(__FILE__, __LINE__, r, hstmt_);
    if (r == SQL_NO_DATA) {
        eof_ = 1;
    } else {
        if (r == SQL_SUCCESS_WITH_INFO) {
            static const char* const lost[] = {"01004", "22003"};
            fetchLostData_ = hasState(SQL_HANDLE_STMT, hstmt_, lost, 2);
            logSqlInfo(__FILE__, __LINE__, hstmt_);
        }
        eof_ = 0;
        if (rowStatus_ == SQL_ROW_ERROR) {
            if (logFirst) {
                auto* info = new SQLexception();
                logSqlError(__FILE__, __LINE__, info, SQL_ERROR, hstmt_);
                delete info;
                logSqlInfo(__FILE__, __LINE__, hstmt_);
            }
            auto* e = new SQLexception("SQL_ROW_ERROR");
            e->setRowStatus(rowStatus_);
            throw e;
        }
    }
    deleted_ = rowStatus_ == SQL_ROW_DELETED ? 1 : 0;
}

void SQLrecord::fetchNext() { fetch(SQL_FETCH_NEXT, 0, false); }
void SQLrecord::fetchFirst() { fetch(SQL_FETCH_FIRST, 0, true); }
void SQLrecord::fetchLast() { fetch(SQL_FETCH_LAST, 0, false); }
// ODBC ignores the offset for SQL_FETCH_PRIOR, so the 1 has no effect.
void SQLrecord::fetchPrior() { fetch(SQL_FETCH_PRIOR, 1, false); }
void SQLrecord::fetchAbsolute(int row) { fetch(SQL_FETCH_ABSOLUTE, row, false); }
void SQLrecord::fetchRelative(int offset) { fetch(SQL_FETCH_RELATIVE, offset, false); }

// ----------------------------------------------------------------- column

bool SQLcolumn::equals(const SQLcolumn& o) const
{
    // Compares every field including the buffer address, so two columns with equal values in
    // separate buffers are not equal.
    return name == o.name && colNum == o.colNum && bufferSize == o.bufferSize && actualLen == o.actualLen &&
           sqlType == o.sqlType && cType == o.cType && updatable == o.updatable && precision == o.precision &&
           scale == o.scale && nullable == o.nullable && ownsBuffer == o.ownsBuffer && strlenInd == o.strlenInd &&
           buffer == o.buffer;
}

bool SQLcolumn::lessThan(const SQLcolumn& o) const
{
    return name < o.name && colNum < o.colNum && bufferSize < o.bufferSize && actualLen < o.actualLen &&
           sqlType < o.sqlType && cType < o.cType && updatable < o.updatable && precision < o.precision &&
           scale < o.scale && nullable < o.nullable && ownsBuffer < o.ownsBuffer && strlenInd < o.strlenInd &&
           std::less<const void*>()(buffer, o.buffer);
}

void SQLcolumn::dump() const
{
    if (!name.empty())
        std::printf("Name = %s, ", name.c_str());
    const char* type = "UNKNOWN, ";
    switch (sqlType) {
    case SQL_CHAR: type = "SQL_CHAR, "; break;
    case SQL_NUMERIC: type = "SQL_NUMERIC, "; break;
    case SQL_DECIMAL: type = "SQL_DECIMAL, "; break;
    case SQL_INTEGER: type = "SQL_INTEGER, "; break;
    case SQL_SMALLINT: type = "SQL_SMALLINT, "; break;
    case SQL_FLOAT: type = "SQL_FLOAT, "; break;
    case SQL_REAL: type = "SQL_REAL, "; break;
    case SQL_DOUBLE: type = "SQL_DOUBLE, "; break;
    case SQL_DATE: type = "SQL_DATE, "; break;
    case SQL_TIME: type = "SQL_TIME, "; break;
    case SQL_TIMESTAMP: type = "SQL_TIMESTAMP, "; break;
    case SQL_VARCHAR: type = "SQL_VARCHAR, "; break;
    case SQL_TYPE_DATE: type = "SQL_TYPE_DATE, "; break;
    case SQL_TYPE_TIME: type = "SQL_TYPE_TIME, "; break;
    case SQL_TYPE_TIMESTAMP: type = "SQL_TYPE_TIMESTAMP, "; break;
    case SQL_LONGVARCHAR: type = "SQL_LONGVARCHAR, "; break;
    default: break;
    }
    std::printf("Type = %s", type);
    std::printf("Prec = %d, ", precision);
    std::printf("Scale = %d, ", scale);
    std::printf("Null = %d\n", nullable);
    std::printf("Maxlen = %d\n", bufferSize);
    std::printf("actualen = %d\n", actualLen);
    std::printf("updateable = %d\n", updatable);
    std::printf("strlen_ind = %d\n", static_cast<int>(strlenInd));
}

// Checks whether two column descriptions agree, stopping at the first difference and printing it
// only when verbose. Names are compared after normalising with the fix flag set; CHAR against
// VARCHAR passes with a warning, but their precisions must still match. Two SQL_TYPE_TIMESTAMP
// columns may differ as 19 against 26 in precision and 0 against 6 in scale, a timestamp with and
// without six fraction digits; two LONGVARCHAR columns may differ in precision.
bool SQLcolumn::matches(const SQLcolumn& o, bool verbose) const
{
    const std::string a = normalizeColumnName(name, true);
    const std::string b = normalizeColumnName(o.name, true);
    if (a != b) {
        if (verbose) {
            std::printf("Column Names do not Match ");
            if (!a.empty() && !b.empty())
                std::printf(" (%s,%s)\n", a.c_str(), b.c_str());
            else
                std::printf("\n");
        }
        return false;
    }
    if (colNum != o.colNum) {
        if (verbose)
            std::printf("ColNum's do not Match (%d,%d)\n", colNum, o.colNum);
        return false;
    }
    if (sqlType != o.sqlType) {
        const bool charVarchar = (sqlType == SQL_CHAR && o.sqlType == SQL_VARCHAR) ||
                                 (sqlType == SQL_VARCHAR && o.sqlType == SQL_CHAR);
        if (!charVarchar) {
            if (verbose)
                std::printf("sqltype's do not Match (%d,%d)\n", sqlType, o.sqlType);
            return false;
        }
        if (verbose)
            std::printf("Warning Converted char to varchar\n");
    }
    const bool stamps = sqlType == SQL_TYPE_TIMESTAMP && o.sqlType == SQL_TYPE_TIMESTAMP;
    if (precision != o.precision) {
        if (stamps) {
            if ((precision == 19 && o.precision == 26) || (precision == 26 && o.precision == 19)) {
                if (verbose)
                    std::printf("Warning TimeStamp Precisions Don't Match\n");
            } else {
                if (verbose)
                    std::printf("Timestamp precision's do not Match (%d,%d)\n", precision, o.precision);
                return false;
            }
        } else if (sqlType == SQL_LONGVARCHAR && o.sqlType == SQL_LONGVARCHAR) {
            if (verbose)
                std::printf("Ignoring LongVarchar Precisions Don't Match\n");
        } else {
            if (verbose)
                std::printf("precision's do not Match (%d,%d)\n", precision, o.precision);
            return false;
        }
    }
    if (scale != o.scale) {
        if (stamps) {
            if ((scale == 0 && o.scale == 6) || (scale == 6 && o.scale == 0)) {
                if (verbose)
                    std::printf("Warning TimeStamp Scales Don't Match\n");
            } else {
                if (verbose)
                    std::printf("Timestamp Scales's do not Match (%d,%d)\n", scale, o.scale);
                return false;
            }
        } else {
            if (verbose)
                std::printf("scale's do not Match (%d,%d)\n", scale, o.scale);
            return false;
        }
    }
    return true;
}
