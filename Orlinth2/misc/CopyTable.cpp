/*
 * Copies the rows a selection picks from one table into another, possibly on another data source,
 * and can then check the copy row by row. CopyTable counts the selected source rows, then binds
 * each source column and the same-named destination column to one shared buffer, so a fetch fills
 * the memory the insert reads; passIndicator carries each NULL mark across. It then counts the
 * destination and compares the totals. compareTableData checks the column descriptions through
 * TableData, then the counts, then walks both result sets in step with separate buffers, comparing
 * each column with compareColumnValues. Both draw a Progress line that rewrites itself with
 * backspaces.
 */
#include "CopyTable.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "ConvertDB.h"
#include "CopyRules.h"
#include "LogFile.h"
#include "SQLrecord.h"
#include "SqlInternal.h"
#include "Utilities.h"

namespace {

// A DB2 table named without schema gets the record's schema.
std::string withSchema(const SQLrecord& record, const std::string& table)
{
    // The schema is added only when the name has no '.', the data source's name starts with DB2 in
    // any case, and the record has a schema: "orders" with schema SALES becomes "SALES.orders",
    // while "x.orders" stays as it is.
    if (table.find('.') == std::string::npos && sqlinternal::startsWithNoCase(record.dbmsName(), "DB2") &&
        !record.schema().empty())
        return record.schema() + "." + table;
    return table;
}

// The row count of a count statement; false when it gave no row.
bool countRows(SQLrecord& record, const std::string& table, const std::string& sql, int& count)
{
    // The record is closed before returning whether or not a row came, so the caller can open it
    // again on another statement.
    record.open(table, sql);
    record.bindColumns();
    record.fetchFirst();
    bool found = false;
    if (!record.isEOF()) {
        SQLcolumn* c = record.describeColumn(1);
        const void* value = record.getField(1);
        if (c && value) {
            // The count column's SQL type decides how the value is read: decimal and floating
            // types as a double truncated to int, every other type as a 32-bit integer.
            switch (c->sqlType) {
            case SQL_NUMERIC:
            case SQL_DECIMAL:
            case SQL_FLOAT:
            case SQL_REAL:
            case SQL_DOUBLE: count = static_cast<int>(*static_cast<const double*>(value)); break;
            default: count = *static_cast<const std::int32_t*>(value); break;
            }
            found = true;
        }
        delete c;
    }
    record.close();
    return found;
}

// How a copy or a validation binds a column of this description: values
// travel whole (integers as 64 bits, NUMERIC and DECIMAL with a scale as
// doubles).  False for a type outside the table.
bool bindingFor(const SQLcolumn& column, int& cType, int& size)
{
    // Examples: VARCHAR(30) gets a 32-byte text buffer; DECIMAL(10,2) travels as a double and
    // DECIMAL(10,0) as a 64-bit integer; long text always gets a fixed 131072 bytes.
    switch (column.sqlType) {
    case SQL_LONGVARCHAR: cType = SQL_C_CHAR; size = 131072; return true;
    case SQL_CHAR:
    case SQL_VARCHAR: cType = SQL_C_CHAR; size = column.precision + 2; return true;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        if (column.scale > 0) {
            cType = SQL_C_DOUBLE;
            size = 8;
        } else {
            cType = SQL_C_SBIGINT;
            size = 8;
        }
        return true;
    case SQL_INTEGER:
    case SQL_SMALLINT: cType = SQL_C_SBIGINT; size = 8; return true;
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE: cType = SQL_C_DOUBLE; size = 8; return true;
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP: cType = SQL_C_TIMESTAMP; size = 16; return true;
    default: return false;
    }
}

// The progress line, rewritten in place about twenty times per run.
class Progress
{
public:
    // The format must take three %d values in the order percent, rows shown, rows expected; the
    // line is printed once at 0 before any row.
    Progress(const char* format, int expected) : format_(format), expected_(expected)
    {
        std::snprintf(text_, sizeof text_, format_, 0, 0, expected_);
        std::fputs(text_, stdout);
        std::fflush(stdout);
    }

    // After each row, with the number to show.
    void row(int shown)
    {
        // Redraws once counter_ passes expected/20: with 1000 expected rows the counter climbs to
        // 51 and the 52nd call redraws; below 20 expected rows every second call redraws.
        if (counter_ > expected_ / 20) {
            erase();
            // The share is 0 when nothing is expected, which avoids dividing by zero; 335 of 1000
            // gives 33.5 + 0.5, shown as 34%.
            const float share = expected_ ? static_cast<float>(shown) / static_cast<float>(expected_) : 0.0f;
            const int percent = static_cast<int>(share * 100.0f + 0.5f);
            std::snprintf(text_, sizeof text_, format_, percent, shown, expected_);
            std::fputs(text_, stdout);
            std::fflush(stdout);
            counter_ = 0;
        } else {
            ++counter_;
        }
    }

    void erase()
    {
        // Writes one backspace for each character of the last line drawn so the next text
        // overwrites it; text_ is kept, so a second call backs up again.
        for (std::size_t i = std::strlen(text_); i > 0; --i)
            std::fputc('\b', stdout);
    }

private:
    const char* format_;
    int expected_;
    int counter_ = 0;
    // The last line drawn; erase needs its length.
    char text_[1024];
};

// Reads the buffer as a null-terminated text and drops trailing spaces only, so "ab  " equals "ab"
// but "  ab" does not.
std::string trimmed(const void* buffer)
{
    std::string s(static_cast<const char*>(buffer));
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

} // namespace

void passIndicator(int sourceInd, const SQLcolumn& dstDescription, SQLcolumn* dstBound, bool verbose, int& warnings)
{
    // A non-NULL indicator, or a NULL where the destination accepts NULLs, is copied as it is. The
    // SQLexception is thrown as a heap pointer; CopyTable calls this outside its try block, so it
    // leaves CopyTable.
    if (sourceInd != SQL_NULL_DATA || dstDescription.nullable != SQL_NO_NULLS) {
        if (!dstBound)
            throw new SQLexception("SQLrecord::setStrlenIndex() Column " + std::to_string(dstDescription.colNum) +
                                   " not found");
        dstBound->strlenInd = sourceInd;
        return;
    }
    // The counter grows only when verbose: notes 1 to 20 are printed, the 21st prints the closing
    // line, later ones print nothing.
    if (verbose) {
        ++warnings;
        if (warnings <= 20)
            std::printf("Warninig, Cannot Place Null in Not-Null column (Must have set prim key col to not nullable)\n");
        else if (warnings == 21)
            std::printf("Warning: Not printing out anymore Not-null column warnings, you get the picture\n");
    }
    // With no bound column there is no buffer to fill; this note is printed every time and is not
    // counted.
    if (!dstBound) {
        std::printf("Warning: Cannot un-Null Null data intended for a non-Null column\n");
        return;
    }
    // The default goes into the buffer first, then SQL_NTS makes the insert take the buffer
    // instead of a NULL.
    insertDefDataonNull(*dstBound);
    dstBound->strlenInd = SQL_NTS;
}

// Lowercases the name and, only when stripSpaces is set, passes it through removeSpaces; the
// argument is taken by value, so the caller's string is untouched.
std::string normalizeColumnName(std::string name, bool stripSpaces)
{
    makeLower(name);
    if (stripSpaces)
        removeSpaces(name);
    return name;
}

void insertDefDataonNull(SQLcolumn& column)
{
    // A column with no buffer bound has nowhere to write a default.
    if (!column.buffer)
        return;
    switch (column.sqlType) {
    case SQL_LONGVARCHAR:
    case SQL_CHAR:
    // Copies a single space and its terminator, 2 bytes; CopyTable's text buffers are at least
    // precision + 2 bytes.
    case SQL_VARCHAR: std::memcpy(column.buffer, " ", 2); return;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
    case SQL_INTEGER:
    case SQL_SMALLINT:
        // The zero of the C type the buffer is bound as.
        if (column.cType == SQL_C_SBIGINT)
            *static_cast<std::int64_t*>(column.buffer) = 0;
        else if (column.cType == SQL_C_LONG)
            *static_cast<std::int32_t*>(column.buffer) = 0;
        else if (column.sqlType == SQL_INTEGER || column.sqlType == SQL_SMALLINT)
            *static_cast<std::int32_t*>(column.buffer) = 0;
        else
            *static_cast<double*>(column.buffer) = 0.0;
        return;
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    // Only year, month and day are set after clearTimestamp, giving 1792-01-01.
    case SQL_TYPE_TIMESTAMP: {
        auto* ts = static_cast<TimestampStruct*>(column.buffer);
        clearTimestamp(ts);
        ts->year = 1792;
        ts->month = 1;
        ts->day = 1;
        return;
    }
    // An unknown type is logged and the buffer keeps whatever the last fetch wrote.
    default: logError(ZV_HERE, "insertDefDataonNull: Unknown type %d", column.sqlType); return;
    }
}

int CopyTable(const std::string& srcDsn, const std::string& srcTable, const std::string& dstDsn,
              const std::string& dstTable)
{
    // The short overloads pass selection " " (no filter), no validation and no verbose output;
    // pauseEvery 0 means the copy never pauses.
    return CopyTable(0, srcDsn, srcTable, dstDsn, dstTable, " ", false, false);
}

int CopyTable(int pauseEvery, const std::string& srcDsn, const std::string& srcTable, const std::string& dstDsn,
              const std::string& dstTable)
{
    return CopyTable(pauseEvery, srcDsn, srcTable, dstDsn, dstTable, " ", false, false);
}

int CopyTable(const std::string& srcDsn, const std::string& srcTable, const std::string& dstDsn,
              const std::string& dstTable, bool validate, bool verbose)
{
    return CopyTable(0, srcDsn, srcTable, dstDsn, dstTable, " ", validate, verbose);
}

int CopyTable(const std::string& srcDsn, const std::string& srcTable, const std::string& dstDsn,
              const std::string& dstTable, const std::string& selection, bool validate, bool verbose)
{
    return CopyTable(0, srcDsn, srcTable, dstDsn, dstTable, selection, validate, verbose);
}

int CopyTable(int pauseEvery, std::string srcDsn, std::string srcTable, std::string dstDsn, std::string dstTable,
              std::string selection, bool validate, bool verbose)
{
    SQLrecord src(srcDsn);
    SQLrecord dst(dstDsn);
    srcTable = withSchema(src, srcTable);
    dstTable = withSchema(dst, dstTable);

    // The selection follows the table name, so it must be a whole clause such as " where id > 5";
    // in the select below it is appended with no space, so it must start with one, as the default
    // " " does.
    const std::string countSql = "Select count (*) from " + src.sqlName(srcTable) + " " + selection + " ";
    if (verbose)
        std::printf("SQL for count = %s\n", countSql.c_str());
    int expected = 0;
    // When the count gives no row, the fixed figure 6536 stands in; it only drives the progress
    // line and the final comparison.
    if (!countRows(src, srcTable, countSql, expected)) {
        if (verbose)
            std::printf("EOF encountered\n");
        expected = 6536;
    }
    if (verbose)
        std::printf("Need to copy %d records\n", expected);
    src.close();

    src.open(srcTable, "select * from " + src.sqlName(srcTable) + selection);
    dst.open(dstTable, "Select * from " + dst.sqlName(dstTable));

    // Index n: source column n; one buffer shared by both sides.
    std::vector<void*> buffers(1, nullptr);
    // Index 0 of both vectors is a null filler so source column n sits at index n; release frees
    // the buffers (free of null does nothing) and deletes the destination descriptions, and runs
    // on every return after this point.
    std::vector<SQLcolumn*> dstColumns(1, nullptr);
    auto release = [&] {
        for (void* b : buffers)
            std::free(b);
        for (SQLcolumn* c : dstColumns)
            delete c;
    };
    int lastColumn = 0;
    // Walks source columns until describeColumn gives null; each one needs a same-named
    // destination column of a known type, or the copy stops with -1 before any row is read.
    // Destination columns the source lacks stay unbound.
    for (int n = 1;; ++n) {
        SQLcolumn* sc = src.describeColumn(n);
        if (!sc)
            break;
        SQLcolumn* dc = dst.describeColumnByName(sc->name);
        int cType = 0, size = 0;
        if (!dc) {
            logError(ZV_HERE, "Error trying to bind in copytable: column %s is missing at the destination (%d)",
                     sc->name.c_str(), n);
            delete sc;
            src.close();
            dst.close();
            release();
            return -1;
        }
        // The binding follows the destination's description, so the source value is fetched
        // already in the destination's C type.
        if (!bindingFor(*dc, cType, size)) {
            logError(ZV_HERE, "Error trying to bind in copytable: \"Unknown type\" %d on col (%d)", dc->sqlType, n);
            delete sc;
            delete dc;
            src.close();
            dst.close();
            release();
            return -1;
        }
        int srcSize = size, dstSize = size;
        // Each side binds text with its own precision + 2, but the buffer gets the larger size so
        // both fit: VARCHAR(10) into VARCHAR(40) binds 12 and 42 bytes on a 42-byte buffer.
        if (cType == SQL_C_CHAR && dc->sqlType != SQL_LONGVARCHAR) {
            srcSize = sc->precision + 2;
            dstSize = dc->precision + 2;
            size = std::max(srcSize, dstSize);
        }
        void* buffer = std::calloc(1, static_cast<std::size_t>(size));
        buffers.push_back(buffer);
        dstColumns.push_back(dc);
        // Both records bind the same memory, so each fetch leaves the value right where the insert
        // reads it, with no copying per row.
        src.bindColumn(sc->name, buffer, cType, 1, srcSize);
        dst.bindColumn(dc->name, buffer, cType, 1, dstSize);
        delete sc;
        lastColumn = n;
    }

    src.fetchFirst();
    int processed = 0;
    int notNullWarnings = 0;
    {
        Progress progress("Progress: %d%% (%d of %d) records Copied", expected);
        while (!src.isEOF()) {
            // Rows marked deleted are skipped but still counted in processed.
            if (!src.isDeleted()) {
                if (src.fetchLostData()) {
                    // The buffers do not hold the stored row: inserting them
                    // would store other values.
                    logError(ZV_HERE, "CopyTable Error in Append: (%d)%s", processed,
                             "source row not read whole (text cut or number out of range)");
                } else {
                    // dstColumns[n]->colNum is the destination's own column number, which differs
                    // from n when the two tables order columns differently.
                    for (int n = 1; n <= lastColumn; ++n) {
                        const int dstNumber = dstColumns[n]->colNum;
                        passIndicator(src.getStrlenIndex(n), *dstColumns[n], dst.findColumn(dstNumber), verbose,
                                      notNullWarnings);
                    }
                    // A duplicate key is dropped silently, since the row is already there; other
                    // insert failures are logged and the copy goes on. The exception is a heap
                    // pointer and is deleted here.
                    try {
                        dst.insert();
                    } catch (SQLexception* e) {
                        if (!e->isDuplicate())
                            logError(ZV_HERE, "CopyTable Error in Append: (%d)%s", processed, e->getMessage().c_str());
                        delete e;
                    }
                }
            }
            ++processed;
            // With pauseEvery 500 the copy sleeps one second after rows 500, 1000 and so on.
            if (pauseEvery > 0 && processed % pauseEvery == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            progress.row(processed);
            src.fetchNext();
        }
        // Erasing after the loop lets the summary print over the progress line; the trailing
        // spaces in the summaries cover the longer progress text.
        progress.erase();
    }
    src.close();
    dst.close();

    int copied = 0;
    // The destination is counted whole, not through the selection, so rows it held before the copy
    // count too. If neither count gives a row, 6535 against 6536 always fails.
    if (!countRows(dst, dstTable, "Select count (*) from " + dst.sqlName(dstTable) + " ;", copied)) {
        std::printf("EOF\n");
        copied = 6535;
    }
    int result = 0;
    // Success needs the destination total to equal the selected source total; the failure line
    // prints the rows read, not the rows counted.
    if (copied == expected) {
        std::printf("Copy: Success: Copied %d of %d Records                   \n", copied, expected);
    } else {
        std::printf("Copy: Failure: Only copied %d of %d Records              \n", processed, expected);
        result = -2;
    }
    if (validate) {
        std::printf("Validating Table Duplication\n");
        std::fflush(stdout);
        // Validation only turns a 0 into -3; a -2 from the counts stays.
        if (!compareTableData(srcDsn, srcTable, dstDsn, dstTable, selection, verbose) && result == 0)
            result = -3;
    }
    std::fflush(stdout);
    release();
    return result;
}

namespace {

// One entry for each source column: known is false for a type bindingFor does not handle, and then
// no buffer is bound; dstBuffer stays null when the destination has no column of that name.
struct CompareColumn {
    std::string name;
    int number = 0;      // source column number
    int cType = 0;
    bool known = false;
    void* srcBuffer = nullptr;
    void* dstBuffer = nullptr;
};

} // namespace

bool compareColumnValues(int record, const SQLcolumn& fromColumn, const SQLcolumn& toColumn, bool verbose,
                         int& nullWarnings)
{
    const bool fromNull = fromColumn.strlenInd == SQL_NULL_DATA;
    const bool toNull = toColumn.strlenInd == SQL_NULL_DATA;
    // Two NULLs match whatever the buffers hold.
    if (fromNull && toNull)
        return true;
    const void* from = fromColumn.buffer;
    const void* to = toColumn.buffer;
    const char* name = fromColumn.name.c_str();
    const int c = fromColumn.colNum;
    // The branch follows the source's C type; the default branch takes timestamps, the only other
    // type bindingFor gives.
    switch (fromColumn.cType) {
    case SQL_C_CHAR: {
        const std::string a = trimmed(from), b = trimmed(to);
        if (toNull) {
            std::printf("Found Invalid record[%d](char) Column %s(%d), valFrom=(%s), valTo=(NULL)\n", record, name, c,
                        a.c_str());
            return false;
        }
        if (fromNull) {
            // Only text gets this allowance: a NULL against a value in a number or timestamp
            // column fails even where passIndicator wrote 0 or 1792-01-01. The destination value
            // is not checked against the space default.
            if (fromColumn.nullable == SQL_NULLABLE && toColumn.nullable == SQL_NO_NULLS) {
                // The copy put a default where the destination takes no NULL.
                if (verbose) {
                    ++nullWarnings;
                    if (nullWarnings <= 20)
                        std::printf("Warning: Changed col type to not null for prim key\n");
                    else if (nullWarnings == 21)
                        std::printf("Warning: No more warnings for: Changed col type to not null for prim key\n");
                }
                return true;
            }
            std::printf("Found Invalid record[%d](char) Column %s(%d), valFrom=(NULL), valTo=(%s)\n", record, name, c,
                        b.c_str());
            return false;
        }
        if (a != b) {
            std::printf("Found Invalid record[%d](char) Column %s(%d), valFrom=(%s), valTo=(%s)\n", record, name, c,
                        a.c_str(), b.c_str());
            return false;
        }
        return true;
    }
    case SQL_C_SBIGINT: {
        const long long a = *static_cast<const std::int64_t*>(from), b = *static_cast<const std::int64_t*>(to);
        if (toNull) {
            std::printf("Found Invalid record[%d](int) Column %s(%d), valFrom=(%lld), valTo=(NULL)\n", record, name, c, a);
            return false;
        }
        if (fromNull) {
            std::printf("Found Invalid record[%d](char) Column %s(%d), valFrom=(NULL), valTo=(%lld)\n", record, name, c, b);
            return false;
        }
        if (a != b) {
            std::printf("Found Invalid record[%d](int) Column %s(%d), valFrom=%lld, valTo=%lld\n", record, name, c, a, b);
            return false;
        }
        return true;
    }
    case SQL_C_DOUBLE: {
        const double a = *static_cast<const double*>(from), b = *static_cast<const double*>(to);
        if (toNull) {
            std::printf("Found Invalid record[%d](double) Column %s(%d), valFrom=(%f), valTo=(NULL)\n", record, name, c, a);
            return false;
        }
        if (fromNull) {
            std::printf("Found Invalid record[%d](char) Column %s(%d), valFrom=(NULL), valTo=(%f)\n", record, name, c, b);
            return false;
        }
        // Doubles are compared exactly, so any difference, however small, fails.
        if (a != b) {
            std::printf("Found Invalid record[%d](doub) Column %s(%d), valFrom=%f, valTo=%f\n", record, name, c, a, b);
            return false;
        }
        return true;
    }
    default: {
        const auto* a = static_cast<const TimestampStruct*>(from);
        const auto* b = static_cast<const TimestampStruct*>(to);
        if (toNull) {
            std::printf("Found Invalid record[%d](stamp) Column %s(%d), to Stamp (NULL), From Stamp:\n", record, name, c);
            printTimestamp(a);
            std::printf("\n");
            return false;
        }
        if (fromNull) {
            std::printf("Found Invalid record[%d](stamp) Column %s(%d), From Stamp (NULL), To Stamp:\n", record, name, c);
            printTimestamp(b);
            std::printf("\n");
            return false;
        }
        if (compareTimestamps(a, b) != 0) {
            std::printf("Found Invalid record[%d](stamp) Column %s(%d), ", record, name, c);
            printTimestamp(a);
            std::printf(", ");
            printTimestamp(b);
            std::printf("\n");
            return false;
        }
        return true;
    }
    }
}

bool compareTableData(std::string srcDsn, std::string srcTable, std::string dstDsn, std::string dstTable,
                      std::string selection, bool verbose)
{
    SQLrecord src(srcDsn);
    SQLrecord dst(dstDsn);
    srcTable = withSchema(src, srcTable);
    dstTable = withSchema(dst, dstTable);

    TableData from, to;
    from.init(srcDsn, srcTable);
    to.init(dstDsn, dstTable);
    // Column descriptions are checked first; on a mismatch no row is counted or read.
    if (!from.compare(to, verbose)) {
        std::printf("Validation Failed: Error in compareTableData\n");
        std::fflush(stdout);
        return false;
    }
    int fromCount = 0, toCount = 0;
    if (!countRows(src, srcTable, "Select count (*) from " + src.sqlName(srcTable) + " " + selection + " ", fromCount)) {
        std::printf("Validation Failed: Can't get Count of From Records\n");
        std::fflush(stdout);
        return false;
    }
    if (!countRows(dst, dstTable, "Select count (*) from " + dst.sqlName(dstTable) + " ;", toCount)) {
        std::printf("Validation Failed: Can't get Count of To Records\n");
        std::fflush(stdout);
        return false;
    }
    // Both counts use the same statements as CopyTable, the source through the selection and the
    // destination whole; they must agree before any row is compared.
    if (fromCount != toCount) {
        std::printf("Validation Failed: Count of Records Different (%d,%d)\n", fromCount, toCount);
        std::fflush(stdout);
        return false;
    }
    if (verbose)
        std::printf("Validation Success: Count of Records Match (%d)\n", fromCount);

    // Neither statement orders its rows, so the nth source row is compared with the nth
    // destination row in the order each side returns them.
    src.open(srcTable, "Select * from " + src.sqlName(srcTable) + " " + selection + " ");
    dst.open(dstTable, "Select * from " + dst.sqlName(dstTable) + " ;");

    // Each side binds its own buffer with the C type of the source column,
    // so values are compared whole.
    std::vector<CompareColumn> cols;
    // Source column c is from.columns[c - 1]; the loop stops at maxCol or at the end of the list,
    // whichever comes first.
    for (int c = 1; c <= from.maxCol && c <= static_cast<int>(from.columns.size()); ++c) {
        const SQLcolumn& sc = from.columns[c - 1];
        CompareColumn col;
        col.name = sc.name;
        col.number = c;
        int size = 0;
        col.known = bindingFor(sc, col.cType, size);
        if (col.known) {
            const SQLcolumn* dc = nullptr;
            // Names must match exactly; when several match, the last one wins.
            for (const SQLcolumn& d : to.columns)
                if (d.name == sc.name)
                    dc = &d;
            col.srcBuffer = std::calloc(1, static_cast<std::size_t>(size));
            src.bindColumn(sc.name, col.srcBuffer, col.cType, 1, size);
            if (dc) {
                int dstSize = size;
                // Text is bound at the destination's precision + 2 unless either side is long
                // text, in which case both use the source binding's size, 131072 bytes.
                if (col.cType == SQL_C_CHAR && dc->sqlType != SQL_LONGVARCHAR && sc.sqlType != SQL_LONGVARCHAR)
                    dstSize = dc->precision + 2;
                col.dstBuffer = std::calloc(1, static_cast<std::size_t>(dstSize));
                dst.bindColumn(dc->name, col.dstBuffer, col.cType, 1, dstSize);
            }
        }
        cols.push_back(col);
    }

    src.fetchFirst();
    dst.fetchFirst();
    if (verbose)
        std::printf("Validating...Need to Validate %d records\n", fromCount);
    int record = 1;
    bool failed = false;
    int nullWarnings = 0;
    {
        Progress progress("Progress: %d%% (%d of %d) records Validated", fromCount);
        // The walk stops at the first failing row or when either side runs out of rows.
        while (!src.isEOF() && !dst.isEOF() && !failed) {
            // A row not read whole fails at once and the column loop below breaks before comparing
            // anything.
            if (src.fetchLostData() || dst.fetchLostData()) {
                std::printf("Found Invalid record[%d] not read whole (text cut or number out of range)\n", record);
                failed = true;
            }
            for (const CompareColumn& col : cols) {
                if (failed)
                    break;
                // An unknown type is logged on every row and skipped; it never fails the check.
                if (!col.known) {
                    logError(ZV_HERE, "Error: \"Unknown type\" %d", from.columns[col.number - 1].sqlType);
                    continue;
                }
                SQLcolumn* fs = src.getColumn(col.name);
                SQLcolumn* fd = dst.getColumn(col.name);
                if (!fs)
                    std::printf("Fptr for FROM Rec(%d), Col (%d) is NUll\n", record, col.number);
                if (!fd)
                    std::printf("Fptr for TO Rec(%d), Col (%d) is NUll\n", record, col.number);
                if (!fs || !fd) {
                    failed = true;
                    continue;
                }
                if (!compareColumnValues(record, *fs, *fd, verbose, nullWarnings))
                    failed = true;
            }
            // A failing row does not move the progress line.
            if (!failed)
                progress.row(record);
            ++record;
            src.fetchNext();
            dst.fetchNext();
        }
        progress.erase();
    }
    src.close();
    dst.close();
    for (CompareColumn& col : cols) {
        std::free(col.srcBuffer);
        std::free(col.dstBuffer);
    }
    // After a failure record has already passed the failing row: a failure at record 5 leaves
    // record at 6, so 4 rows are reported as validated.
    if (!failed) {
        std::printf("Success: %d of %d Records Validated                           \n", fromCount, toCount);
    } else {
        // The records that matched before the failing one.
        std::printf("Failure: %d of %d Records Validated                           \n", record - 2, toCount);
    }
    std::fflush(stdout);
    return !failed;
}
