// Pooled connections, records, diagnostics and row changes over Debian's
// SQLite ODBC driver.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "OdbcTestEnv.h"
#include "SQLrecord.h"
#include "Utilities.h"

using odbctest::exec;
using odbctest::scalar;
using odbctest::sourceDb;

namespace {

// Runs f; the SQLexception it throws, or null.
template <typename F>
std::unique_ptr<SQLexception> thrown(F f)
{
    // Takes ownership of the SQLexception thrown by pointer; any other exception goes on to the
    // test.
    try {
        f();
    } catch (SQLexception* e) {
        return std::unique_ptr<SQLexception>(e);
    }
    return nullptr;
}

// Runs f, which must throw an SQLexception; gives its text.
template <typename F>
std::string thrownText(F f)
{
    // A missing exception is a non-fatal failure, so the test goes on and compares against "".
    const auto e = thrown(f);
    if (!e) {
        ADD_FAILURE() << "no SQLexception";
        return std::string();
    }
    return e->getMessage();
}

// ------------------------------------------------------------------- pool

TEST(Pool, RecordsOnOneSourceShareOneConnectionUntilBothAreGone)
{
    // The trace grows over the whole run, so counts are taken relative to these starting values.
    const int connects = odbctest::traceCount("SQLConnect");
    const int disconnects = odbctest::traceCount("SQLDisconnect");
    {
        auto a = std::make_unique<SQLrecord>("src");
        // The upper-case key reaches the same pool entry: one connect, refCount 2.
        auto b = std::make_unique<SQLrecord>("SRC");
        ASSERT_EQ(a->connection(), b->connection());
        EXPECT_EQ(a->connection()->refCount, 2);
        EXPECT_EQ(odbctest::traceCount("SQLConnect"), connects + 1);
        EXPECT_EQ(a->dsn(), "zvsrc");

        // Other credentials on the same data source get their own login.
        SQLrecord other("secret");
        EXPECT_NE(other.connection(), a->connection());
        EXPECT_EQ(odbctest::traceCount("SQLConnect"), connects + 2);
        // The record hands its credentials on to the connection and keeps none itself, so userid()
        // is empty.
        EXPECT_EQ(other.userid(), "") << "the record hands its credentials on and keeps none";

        // Dropping a brings refCount down to 1 without a disconnect; leaving the block destroys b
        // and other, which makes the two disconnects.
        a.reset();
        EXPECT_EQ(b->connection()->refCount, 1);
        EXPECT_EQ(odbctest::traceCount("SQLDisconnect"), disconnects);
    }
    EXPECT_EQ(odbctest::traceCount("SQLDisconnect"), disconnects + 2);
}

TEST(Pool, AnUnlistedKeyConnectsToTheLowerCasedKeyItself)
{
    // The key is not listed in the directory, so the directory gives back the key itself, and it
    // is lower-cased to the data source zvdst.
    SQLrecord record("ZvDst");
    EXPECT_EQ(record.dsn(), "zvdst");
    EXPECT_EQ(record.dbmsName(), "SQLite");
}

TEST(Pool, ABadSourceThrowsWithoutThePasswordAndLeavesThePoolAlone)
{
    const std::string password = "Sw0rdfish42";
    testing::internal::CaptureStdout();
    const std::string text = thrownText([&] { SQLrecord r("nosuchdsn", "someone", password); });
    // A second try fails the same way: no half-made connection was pooled.
    const std::string again = thrownText([&] { SQLrecord r("nosuchdsn", "someone", password); });
    const std::string out = testing::internal::GetCapturedStdout();
    // The password is shown as ****; the second try gives the same text, which shows the failure
    // left nothing pooled. Neither this password nor the directory's secret password reaches
    // stdout or the log.
    EXPECT_EQ(text, "Bad/Unknown data set name nosuchdsn U: someone P: ****");
    EXPECT_EQ(again, text);
    EXPECT_EQ(out.find(password), std::string::npos) << out;
    EXPECT_EQ(odbctest::logText().find(password), std::string::npos);
    EXPECT_EQ(odbctest::logText().find(odbctest::kSecretPassword), std::string::npos);
}

TEST(Pool, ALongKeyStaysWhole)
{
    const std::string key(150, 'k');
    // All 150 characters appear in the message; with no user the "U:" is followed by two blanks.
    EXPECT_EQ(thrownText([&] { SQLrecord r(key); }), "Bad/Unknown data set name " + key + " U:  P: ****");
}

TEST(Pool, FlagsFollowTheDbmsName)
{
    struct Case {
        const char* dbms;
        SQLdbmsFlags want;
    };
    const Case cases[] = {
        {"Paradox", {1, 1, 0, 0, 0, 0, 0}},      {"PARADOX", {1, 1, 0, 0, 0, 0, 0}},
        {"ACCESS", {0, 1, 0, 0, 0, 0, 0}},       {"DB2/LINUXX8664", {0, 0, 0, 0, 1, 1, 1}},
        {"db2", {0, 0, 0, 0, 1, 1, 1}},          {"Microsoft SQL Server", {0, 0, 0, 0, 0, 0, 0}},
        {"SQLite", {0, 0, 0, 0, 0, 0, 0}},       {"Paradox 7", {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dbms);
        const SQLdbmsFlags f = SQLrecord::flagsForDbms(c.dbms);
        // Compared byte by byte, so the seven initialiser values follow the field order of
        // SQLdbmsFlags. The table shows names matched regardless of case, one family matched by
        // prefix (the slash-suffixed row), and the others only whole, so a name with a trailing
        // version gets no flags.
        EXPECT_EQ(std::memcmp(&f, &c.want, sizeof f), 0);
    }
    // The refusal is static and throws with the key appended to the message.
    const std::string text = thrownText([] { SQLconnect::checkDbmsAllowed("visual foxpro", "fox"); });
    EXPECT_EQ(text, "FoxPro not allowed!  Not Thread Safe in ODBC3.0 fox");
}

// ----------------------------------------------------------- statements

TEST(Statements, OpenTextUnderEachDbms)
{
    struct Case {
        const char* dbms;
        const char* schema;
        const char* table;
        const char* sql;
        const char* want;
    };
    const Case cases[] = {
        {"Paradox", "", "scores", "", "select * from scores for update of *"},
        {"Paradox", "app", "t", "select * from t for update of a", "select * from t for update of a"},
        {"ACCESS", "", "t", "select `first name` from t", "select `first name` from t"},
        {"SQLite", "", "t", "select `first name` from t", "select  first name  from t"},
        {"SQLite", "", "t", "select * from t for update of a, b", "select * from t for update"},
        {"DB2/LINUX", "app", "t", "select `first name` from t for update of a",
         "select  firstname  from app.t for update"},
        {"Microsoft SQL Server", "dbo", "a", "select * from a,b where x=1", "select * from dbo.a,dbo.b where x=1"},
        {"SQLite", "s", "t", "select * from other.t", "select * from other.t"},
        {"SQLite", "s", "t", "insert into T values (1)", "insert into s.t values (1)"},
        {"SQLite", "s", "t", "update t set a=1", "update s.t set a=1"},
        {"SQLite", "s", "t", "DELETE FROM T where a=1", "DELETE FROM s.t where a=1"},
        {"SQLite", "s", "t", "create table t (a integer)", "create table t (a integer)"},
        {"SQLite", "", "1data", "", "select * from \"1data\""},
        {"SQLite", "", "owner.name", "", "select * from owner.name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dbms) + ": " + c.sql);
        // Worked rows: an empty sql becomes "select * from" plus the table name; backquotes turn
        // into blanks, and under one flag set the blanks inside the name go too ("firstname");
        // "for update of ..." is cut to "for update" where flagged. The schema is prefixed to
        // unqualified tables after from, insert into, update and delete from, never to create. A
        // table starting with a digit is quoted with the last argument.
        EXPECT_EQ(SQLrecord::openText(c.table, c.sql, c.dbms, c.schema, SQLrecord::flagsForDbms(c.dbms), "\""),
                  c.want);
    }
}

TEST(Statements, NamesArePlainQuotedOrRefused)
{
    // Each dot-separated part is checked on its own: "main.1data" keeps "main" plain and quotes
    // only "1data".
    EXPECT_EQ(SQLrecord::sqlName("main.t1data", "\""), "main.t1data");
    EXPECT_EQ(SQLrecord::sqlName("_a9", "\""), "_a9");
    EXPECT_EQ(SQLrecord::sqlName("first name", "\""), "\"first name\"");
    EXPECT_EQ(SQLrecord::sqlName("main.1data", "\""), "main.\"1data\"");
    // The length 4 keeps the embedded NUL in the string; a semicolon, a quote character or a NUL
    // makes sqlName throw.
    for (const std::string& bad : {std::string("a;b"), std::string("x\"y"), std::string("n\0ul", 4)}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(thrownText([&] { SQLrecord::sqlName(bad, "\""); }).empty());
    }
    // With an empty quote string, a name that would need quoting is refused instead.
    EXPECT_FALSE(thrownText([] { SQLrecord::sqlName("a b", ""); }).empty()) << "no quote: only plain names";
}

// ----------------------------------------------------------------- record

class RecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One row of values and one all-null row; ordering by rowid fixes which is fetched first.
        exec(sourceDb(), "drop table if exists types; create table types (i integer, s smallint, v varchar(5), "
                         "c char(3), n numeric(10,2), d double, t timestamp, dt date, lv text);"
                         "insert into types values (7, 2, 'abc', 'xy', 12.5, 2.25, '2024-05-06 07:08:09', "
                         "'2024-05-06 07:08:09', 'long');"
                         "insert into types values (null, null, null, null, null, null, null, null, null);");
    }
};

TEST_F(RecordTest, EachTypeBindsWithItsCTypeAndSize)
{
    SQLrecord r("src");
    r.open("types", "select * from types order by rowid");
    r.bindColumns();
    struct Case {
        const char* name;
        int cType;
        int size;
    };
    const Case cases[] = {{"i", 4, 4},  {"s", 4, 4},   {"v", 1, 7},   {"c", 1, 5},        {"n", 8, 8},
                          {"d", 8, 8},  {"t", 11, 16}, {"dt", 11, 16}, {"lv", 1, 131072}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SQLcolumn* col = r.getColumn(c.name);
        ASSERT_NE(col, nullptr);
        EXPECT_EQ(col->cType, c.cType);
        EXPECT_EQ(col->bufferSize, c.size);
    }
    r.fetchFirst();
    ASSERT_EQ(r.isEOF(), 0);
    // getField returns a pointer into the bound buffer; the caller must cast it to the column's
    // bound C type.
    EXPECT_EQ(*static_cast<std::int32_t*>(r.getField("i")), 7);
    EXPECT_STREQ(static_cast<char*>(r.getField("v")), "abc");
    EXPECT_EQ(*static_cast<double*>(r.getField("n")), 12.5);
    const auto* stamp = static_cast<TimestampStruct*>(r.getField("t"));
    EXPECT_EQ(stamp->hour, 7);
    const auto* date = static_cast<TimestampStruct*>(r.getField("dt"));
    EXPECT_EQ(date->day, 6);
    EXPECT_EQ(date->hour, 0) << "a date's time part is zeroed";
}

TEST_F(RecordTest, NullsReadAsDefaultsAndTheLastRowStaysAfterTheEnd)
{
    SQLrecord r("src");
    r.open("types", "select * from types order by rowid");
    r.bindColumns();
    r.fetchFirst();
    r.fetchNext();
    ASSERT_EQ(r.isEOF(), 0);
    // On the all-null row, the indicator is -1 and the buffers hold defaults: 0, a single blank
    // for text, and year 1792 for a timestamp.
    int ind = 0;
    EXPECT_EQ(*static_cast<std::int32_t*>(r.getField("i", &ind)), 0);
    EXPECT_EQ(ind, -1);
    EXPECT_TRUE(r.isNull("I"));
    EXPECT_STREQ(static_cast<char*>(r.getField("v", &ind)), " ");
    EXPECT_EQ(*static_cast<double*>(r.getField("d")), 0.0);
    EXPECT_EQ(static_cast<TimestampStruct*>(r.getField("t"))->year, 1792);

    // Fetching past the last row sets isEOF to 1 but leaves the buffers untouched, so they still
    // show the null row.
    r.fetchNext();
    EXPECT_EQ(r.isEOF(), 1);
    EXPECT_EQ(r.getStrlenInd("i"), -1) << "the buffers keep the last row";
    EXPECT_EQ(r.isDeleted(), 0);

    // By number nothing throws; the indicator calls do.
    EXPECT_EQ(r.getField(99), nullptr);
    EXPECT_EQ(r.writeField(99, "x", 1), 0);
    EXPECT_FALSE(thrownText([&] { r.getStrlenIndex(99); }).empty());
    EXPECT_FALSE(thrownText([&] { r.writeNull("nosuch"); }).empty());
}

TEST_F(RecordTest, AnEmptyResultEndsAtOnceAndDefprimkeyIsInvisible)
{
    exec(sourceDb(), "drop table if exists withkey; create table withkey (a integer, defprimkey integer)");
    SQLrecord r("src");
    r.open("main.withkey", "");
    // The schema is dropped from the stored table name.
    EXPECT_EQ(r.tableName(), "withkey");
    r.bindColumns();
    // Two columns exist, but defprimkey is never bound and is not visible by any lookup, in any
    // letter case.
    EXPECT_EQ(r.boundColumnCount(), 1);
    EXPECT_EQ(r.getColumn("defprimkey"), nullptr);
    EXPECT_FALSE(r.hasColumn("DEFPRIMKEY"));
    EXPECT_TRUE(r.hasColumn("A"));
    EXPECT_EQ(r.getField("defprimkey"), nullptr);
    r.fetchFirst();
    EXPECT_EQ(r.isEOF(), 1);
    EXPECT_EQ(r.isDeleted(), 0);
}

TEST_F(RecordTest, AnOverlongWriteIsCutAndLogged)
{
    SQLrecord r("src");
    r.open("types", "");
    r.bindColumns();
    testing::internal::CaptureStdout();
    // "abcdefghij" into the 7-byte buffer of varchar(5) keeps six characters plus the terminator,
    // still returns 0, and logs the cut; an unknown column returns -1.
    EXPECT_EQ(r.writeField("v", "abcdefghij", 10), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(static_cast<char*>(r.getField("v")), "abcdef");
    EXPECT_NE(out.find("Truncated data v"), std::string::npos) << out;
    EXPECT_EQ(r.writeField("nosuch", "x", 1), -1);
}

// ------------------------------------------------------------ diagnostics

class ChangeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // u has a primary key, a NOT NULL column and a CHECK, so each kind of constraint failure
        // can be caused; the_log has the same key.
        exec(sourceDb(), "drop table if exists u; create table u (k integer primary key, v varchar(10) not null "
                         "check (v <> 'bad'));"
                         "drop table if exists the_log; create table the_log (k integer primary key, v varchar(10))");
    }

    // k is written as a 4-byte int from the local, and v as strlen(v) bytes.
    static void put(SQLrecord& r, int k, const char* v)
    {
        r.writeField("k", &k, 4, 4);
        r.writeField("v", v, static_cast<int>(std::strlen(v)));
    }
};

TEST_F(ChangeTest, ADuplicateIsFlaggedUnloggedAndTheKeptStatementRunsAgain)
{
    SQLrecord r("src");
    r.open("u", "");
    r.bindColumns();
    put(r, 1, "one");
    EXPECT_EQ(r.insert(), 1);
    put(r, 1, "again");
    testing::internal::CaptureStdout();
    const auto caught = thrown([&] { r.insert(); });
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(caught, nullptr);
    // The duplicate is flagged, its message ends with the insert text, and nothing is printed; the
    // next insert reuses the kept statement and succeeds.
    EXPECT_TRUE(caught->isDuplicate());
    EXPECT_NE(caught->getMessage().find("\nINSERT INTO u (k,v) VALUES (?,?)"), std::string::npos)
        << caught->getMessage();
    EXPECT_EQ(out.find("SQL error"), std::string::npos) << out;

    put(r, 2, "two");
    EXPECT_EQ(r.insert(), 1);
    EXPECT_EQ(scalar(sourceDb(), "select group_concat(k || v) from u"), "1one,2two");
}

TEST_F(ChangeTest, OtherConstraintsStayLoggedErrors)
{
    SQLrecord r("src");
    r.open("u", "");
    r.bindColumns();
    put(r, 1, "bad");   // CHECK
    testing::internal::CaptureStdout();
    const auto caught = thrown([&] { r.insert(); });
    r.writeNull("v");   // NOT NULL
    const auto caught2 = thrown([&] { r.insert(); });
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(caught, nullptr);
    ASSERT_NE(caught2, nullptr);
    // A CHECK failure and a NOT NULL failure are not duplicates and are printed as SQL errors.
    EXPECT_FALSE(caught->isDuplicate());
    EXPECT_FALSE(caught2->isDuplicate());
    EXPECT_NE(out.find("SQL error: Native Error"), std::string::npos) << out;
}

TEST_F(ChangeTest, TheLogTableIsNeverLoggedNorFlagged)
{
    SQLrecord r("src");
    r.open("the_log", "");
    r.bindColumns();
    put(r, 1, "one");
    r.insert();
    testing::internal::CaptureStdout();
    const auto caught = thrown([&] { r.insert(); });
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(caught, nullptr);
    EXPECT_FALSE(caught->isDuplicate());
    // On a table named the_log even a duplicate key is neither printed nor flagged.
    EXPECT_EQ(out, "");
}

TEST_F(ChangeTest, AnInvalidHandleResultIsReportedByItsCode)
{
    SQLrecord r("src");
    SQLexception e;
    testing::internal::CaptureStdout();
    r.logSqlError("/some/folder/Caller.cpp", 42, &e, -2, nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    // Return code -2 with a null handle gives only the code; the printed line keeps the file's
    // base name and the line number.
    EXPECT_EQ(e.getMessage(), "RTC = -2");
    EXPECT_NE(out.find("SQL error: RTC = -2 File: Caller.cpp LineNum: 42"), std::string::npos) << out;
}

TEST_F(ChangeTest, InsertTextNamesTheColumnsInOrder)
{
    exec(sourceDb(), "drop table if exists t; create table t (c integer, a integer, b integer)");
    SQLrecord r("src");
    r.open("t", "");
    r.bindColumns();
    // Columns come out sorted (a,b,c) although the table declares c,a,b; usegrave wraps the table
    // and each column in backquotes.
    EXPECT_EQ(r.insertText(), "INSERT INTO t (a,b,c) VALUES (?,?,?)");
    r.flags.usegrave = 1;
    EXPECT_EQ(r.insertText(), "INSERT INTO `t` (`a`,`b`,`c`) VALUES (?,?,?)");
}

TEST_F(ChangeTest, DeletesAndPositionedChanges)
{
    exec(sourceDb(), "insert into u values (1,'a'); insert into u values (2,'b'); insert into u values (3,'c');");
    SQLrecord r("src");
    r.open("u", "");
    r.bindColumns();
    r.fetchFirst();
    // SQLite has no positioned changes: its own refusal comes back.
    const std::string current = thrownText([&] { r.deleteRows("CURRENT OF "); });
    // The text "CURRENT OF " is appended as the where clause; SQLite rejects it and its native
    // error is passed on.
    EXPECT_NE(current.find("Native Error"), std::string::npos) << current;
    const std::string update = thrownText([&] { r.update(); });
    EXPECT_NE(update.find("WHERE CURRENT OF"), std::string::npos) << update;
    // deleteRows returns the number of rows removed: 1 for "k = 2", then the remaining 2 when no
    // condition is given.
    EXPECT_EQ(r.deleteRows("k = 2"), 1);
    EXPECT_EQ(r.deleteRows(""), 2);
    EXPECT_EQ(scalar(sourceDb(), "select count(*) from u"), "0");
}

TEST_F(ChangeTest, AnUpdateWithoutUpdatableColumnIsRefusedBeforePreparing)
{
    SQLrecord r("src");
    r.open("u", "");
    char v[12] = {0};
    r.bindColumn("v", v, 1, 0, sizeof v);
    // With only v bound by hand, the record has no updatable column, so update throws before any
    // statement is prepared.
    EXPECT_EQ(thrownText([&] { r.update(); }), "No updatable column for update of u");
}

} // namespace
