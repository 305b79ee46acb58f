// Row changes through the bound buffers: insert, positioned update and
// delete.
#include "SqlInternal.h"

using namespace sqlinternal;

namespace {

std::string graved(const std::string& name) { return "`" + name + "`"; }

} // namespace

std::string SQLrecord::insertText()
{
    // With no columns the pop_back calls below would act on empty strings, so the empty case
    // throws before any text is built.
    if (columns_.empty())
        throw new SQLexception();
    const bool grave = flags.usegrave != 0;
    // The column order of columns_ fixes the order of the ? markers, and bindParameters numbers
    // parameters in that same order; for columns a and b of table t the result is "INSERT INTO t
    // (a,b) VALUES (?,?)", with names in sqlName form or in grave accents.
    std::string text = "INSERT INTO " + (grave ? graved(tableName_) : sqlName(tableName_)) + " (";
    std::string marks;
    for (auto& [name, c] : columns_) {
        text += (grave ? graved(name) : sqlName(name)) + ",";
        marks += "?,";
    }
    text.pop_back();
    marks.pop_back();
    return text + ") VALUES (" + marks + ")";
}

// Numbers parameters from 1 in the order of columns_, matching the ? markers of insertText (all
// columns) or of update's SET list (updatable columns only). Each parameter points at the column's
// own buffer and length indicator, so the driver reads the values at execute time, not at bind
// time.
void SQLrecord::bindParameters(SqlHandle hstmt, bool updatableOnly)
{
    SQLUSMALLINT number = 0;
    for (auto& [name, c] : columns_) {
        if (updatableOnly && !c->updatable)
            continue;
        // The counter rises only after the skip, so the numbers stay contiguous: with columns a, b
        // (not updatable) and c, an update binds a as 1 and c as 2.
        ++number;
        const SQLRETURN r =
            SQLBindParameter(hstmt, number, SQL_PARAM_INPUT, static_cast<SQLSMALLINT>(c->cType),
                             static_cast<SQLSMALLINT>(c->sqlType), static_cast<SQLULEN>(c->precision),
                             static_cast<SQLSMALLINT>(c->scale), c->buffer, c->bufferSize, &c->strlenInd);
        if (!ok(r))
            throwError(__FILE__, __LINE__, r, hstmt);
    }
}

int SQLrecord::rowCount(SqlHandle hstmt)
{
    SQLLEN rows = 0;
    const SQLRETURN r = SQLRowCount(hstmt, &rows);
    if (!ok(r))
        throwError(__FILE__, __LINE__, r, hstmt);
    return static_cast<int>(rows);
}

// The name feeds WHERE CURRENT OF, so a select must be open on hstmt_.
std::string SQLrecord::cursorName()
{
    SQLCHAR name[40] = {0};
    SQLSMALLINT length = 0;
    const SQLRETURN r = SQLGetCursorName(hstmt_, name, sizeof name, &length);
    if (!ok(r))
        throwError(__FILE__, __LINE__, r, hstmt_);
    // length reports the full name even when the driver cut it short, so 40 or more means the
    // 40-byte buffer holds only part of the name.
    if (length >= 40)
        throw new SQLexception("Cursor name too long");
    return reinterpret_cast<char*>(name);
}

// Prepares the INSERT on a statement of its own, binds every column, executes it and frees the
// statement, returning the affected row count. A retained update statement is freed first. When
// execute throws, hinsert_ stays set, and the next call reuses that statement after closing its
// cursor, skipping prepare and bind.
int SQLrecord::insert()
{
    if (hinsert_) {
        // The statement of a failed insert is kept: run it again with the
        // buffers' new values.
        SQLCloseCursor(hinsert_);
    } else {
        if (hupdate_) {
            SQLFreeHandle(SQL_HANDLE_STMT, hupdate_);
            hupdate_ = nullptr;
        }
        const std::string text = insertText();
        SQLHSTMT h = SQL_NULL_HSTMT;
        SQLRETURN r = SQLAllocHandle(SQL_HANDLE_STMT, hdbc_, &h);
        if (!ok(r))
            throwError(__FILE__, __LINE__, r, nullptr);
        r = SQLPrepare(h, (SQLCHAR*)text.c_str(), static_cast<SQLINTEGER>(text.size()));
        if (!ok(r)) {
            auto* e = new SQLexception();
            logSqlError(__FILE__, __LINE__, e, r, h);
            SQLFreeHandle(SQL_HANDLE_STMT, h);
            throw e;
        }
        hinsert_ = h;
        insertStatement_ = text;
        bindParameters(hinsert_, false);
    }
    SQLRETURN r = SQLExecute(hinsert_);
    if (!ok(r) && r != SQL_NO_DATA)
        throwError(__FILE__, __LINE__, r, hinsert_, "\n" + insertStatement_);
    if (r == SQL_SUCCESS_WITH_INFO)
        logSqlInfo(__FILE__, __LINE__, hinsert_);
    const int rows = rowCount(hinsert_);
    SQLFreeHandle(SQL_HANDLE_STMT, hinsert_);
    hinsert_ = nullptr;
    return rows;
}

// On DB2 the current row of hstmt_ is positioned and updated through SQLSetPos. Elsewhere an
// UPDATE ... WHERE CURRENT OF is prepared on its own statement, binding only the updatable
// columns, and is freed after execute. In both cases the affected row count is returned.
int SQLrecord::update()
{
    SQLRETURN r;
    if (flags.db2PosUpdate) {
        rowOperation_ = SQL_ROW_PROCEED;
        r = SQLSetPos(hstmt_, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE);
        if (!ok(r))
            throwError(__FILE__, __LINE__, r, hstmt_);
        // Rewrites the indicators SQLSetPos reads: columns that are not updatable are ignored,
        // NULLs stay NULL, character data counts as null-terminated, and any other column passes
        // its precision as its length.
        for (auto& [name, c] : columns_) {
            if (!c->updatable)
                c->strlenInd = SQL_COLUMN_IGNORE;
            else if (c->strlenInd != SQL_NULL_DATA)
                c->strlenInd = c->cType == SQL_C_CHAR ? SQL_NTS : c->precision;
        }
        rowOperation_ = SQL_ROW_PROCEED;
        r = SQLSetPos(hstmt_, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE);
        if (!ok(r))
            throwError(__FILE__, __LINE__, r, hstmt_);
        return rowCount(hstmt_);
    }
    std::string text;
    if (!hupdate_) {
        const bool grave = flags.usegrave != 0;
        std::string set;
        for (auto& [name, c] : columns_)
            if (c->updatable)
                set += (grave ? graved(name) : sqlName(name)) + " = ?,";
        // An empty SET list is no statement: refuse it before the driver
        // sees it.
        if (set.empty())
            throw new SQLexception("No updatable column for update of " + tableName_);
        set.pop_back();
        // A retained insert statement is freed, just as insert frees a retained update statement.
        if (hinsert_) {
            SQLFreeHandle(SQL_HANDLE_STMT, hinsert_);
            hinsert_ = nullptr;
        }
        text = "UPDATE " + (grave ? graved(tableName_) : sqlName(tableName_)) + " SET " + set +
               " WHERE CURRENT OF " + cursorName();
        SQLHSTMT h = SQL_NULL_HSTMT;
        r = SQLAllocHandle(SQL_HANDLE_STMT, hdbc_, &h);
        if (!ok(r))
            throwError(__FILE__, __LINE__, r, nullptr);
        r = SQLPrepare(h, (SQLCHAR*)text.c_str(), SQL_NTS);
        if (!ok(r)) {
            auto* e = new SQLexception();
            logSqlError(__FILE__, __LINE__, e, r, h);
            e->setMessage(e->getMessage() + "\n" + text);
            SQLFreeHandle(SQL_HANDLE_STMT, h);
            throw e;
        }
        hupdate_ = h;
        // A bind failure frees the freshly prepared statement, so the next call prepares again
        // instead of reusing a statement that is only partly bound.
        try {
            bindParameters(hupdate_, true);
        } catch (SQLexception*) {
            SQLFreeHandle(SQL_HANDLE_STMT, hupdate_);
            hupdate_ = nullptr;
            throw;
        }
    }
    r = SQLExecute(hupdate_);
    if (!ok(r) && r != SQL_NO_DATA) {
        auto* e = new SQLexception();
        logSqlError(__FILE__, __LINE__, e, r, hupdate_);
        e->setMessage(e->getMessage() + "\n" + text);
        SQLFreeHandle(SQL_HANDLE_STMT, hupdate_);
        hupdate_ = nullptr;
        throw e;
    }
    const int rows = rowCount(hupdate_);   // a failure keeps the statement
    SQLFreeHandle(SQL_HANDLE_STMT, hupdate_);
    hupdate_ = nullptr;
    return rows;
}

// The condition "CURRENT OF " deletes the cursor row. On DB2 this goes through SQLSetPos;
// elsewhere it becomes "DELETE FROM t WHERE CURRENT OF c1" with the real cursor name. Any other
// non-empty condition is appended after WHERE, and an empty one deletes every row. Returns the
// affected row count.
int SQLrecord::deleteRows(const std::string& condition)
{
    SQLRETURN r;
    const bool current = condition == "CURRENT OF ";
    if (current && flags.db2PosDelete) {
        r = SQLSetPos(hstmt_, 1, SQL_DELETE, SQL_LOCK_NO_CHANGE);
        if (!ok(r))
            throwError(__FILE__, __LINE__, r, hstmt_);
        return rowCount(hstmt_);
    }
    // A condition other than the current row goes through DELETE FROM on
    // every DBMS, DB2 included.
    std::string text = "DELETE FROM " + (flags.usegrave ? tableName_ : sqlName(tableName_));
    if (current)
        text += " WHERE " + condition + cursorName();
    else if (!condition.empty())
        text += " WHERE " + condition;
    // Lock concurrency is set on the open select, if there is one, before the delete runs on a
    // separate statement; the return value is not checked.
    if (hstmt_)
        SQLSetStmtAttr(hstmt_, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_LOCK), 0);
    SQLHSTMT h = SQL_NULL_HSTMT;
    r = SQLAllocHandle(SQL_HANDLE_STMT, hdbc_, &h);
    if (!ok(r))
        throwError(__FILE__, __LINE__, r, nullptr);
    // hdelete_ holds the statement only while it runs, and the destructor checks it.
    hdelete_ = h;
    r = SQLExecDirect(hdelete_, (SQLCHAR*)text.c_str(), SQL_NTS);
    if (!ok(r) && r != SQL_NO_DATA) {
        auto* e = new SQLexception();
        logSqlError(__FILE__, __LINE__, e, r, hdelete_);
        SQLFreeHandle(SQL_HANDLE_STMT, hdelete_);
        hdelete_ = nullptr;
        throw e;
    }
    const int rows = rowCount(hdelete_);
    SQLFreeHandle(SQL_HANDLE_STMT, hdelete_);
    hdelete_ = nullptr;
    return rows;
}
