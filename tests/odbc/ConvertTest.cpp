// Table structure converter, copy and validation between two SQLite data
// sources through the ODBC driver; standard output is what the operator
// reads, so it is captured and checked.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ConvertDB.h"
#include "CopyRules.h"
#include "CopyTable.h"
#include "OdbcTestEnv.h"

using odbctest::destinationDb;
using odbctest::exec;
using odbctest::scalar;
using odbctest::sourceDb;

namespace {

// Returns whether part occurs anywhere in text.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ConvertTest : public ::testing::Test
{
protected:
    // The name is quoted so tables whose names begin with a digit can be created; rest holds the
    // column list and any statements that follow it.
    void table(const std::string& db, const std::string& name, const std::string& rest)
    {
        exec(db, "drop table if exists \"" + name + "\"; create table \"" + name + "\" " + rest);
    }
    // begin and end bracket one capture of standard output and must be called in pairs, since the
    // captured text is only returned by end.
    static void begin() { testing::internal::CaptureStdout(); }
    static std::string end() { return testing::internal::GetCapturedStdout(); }

    // The texts shown one after the other on the progress line.
    static std::vector<std::string> progressTexts(const std::string& out, const std::string& word)
    {
        std::vector<std::string> texts;
        std::size_t at = 0;
        while ((at = out.find("Progress: ", at)) != std::string::npos) {
            const std::size_t stop = out.find(word, at);
            texts.push_back(out.substr(at, stop + word.size() - at));
            at = stop;
        }
        return texts;
    }
};

// A table with no key is copied row by row with leading and trailing spaces and NULLs kept, and
// the destination create uses the converter's capitalised type names.
TEST_F(ConvertTest, AKeylessTableIsCopiedWholeAndValidated)
{
    table(sourceDb(), "people", "(name varchar(20), points integer, ratio double);"
                                "insert into people values ('Ann  ', 3, 1.5);"
                                "insert into people values ('  Bob', 4, null);"
                                "insert into people values (null, null, 2.25);");
    exec(destinationDb(), "drop table if exists people");
    begin();
    convertTable("src", "people", "dst", true, false, true, false, false);
    const std::string out = end();
    EXPECT_TRUE(has(out, "Copy: Success: Copied 3 of 3 Records")) << out;
    EXPECT_TRUE(has(out, "Success: 3 of 3 Records Validated")) << out;
    // NULL is shown as N, so the expected text proves that three distinct values arrived, spaces
    // included.
    EXPECT_EQ(scalar(destinationDb(), "select group_concat('[' || ifnull(name,'N') || ']', '') from people"),
              "[Ann  ][  Bob][N]");
    EXPECT_EQ(scalar(destinationDb(), "select sql from sqlite_master where name='people'"),
              "CREATE TABLE people ( name Varchar(20), points Integer, ratio Double )");
}

// With a primary key, SQLite refuses the statement that adds the key, so the conversion stops with
// a structure error.
TEST_F(ConvertTest, AKeyedTableStopsWhereSqliteRefusesTheAlter)
{
    table(sourceDb(), "keyed", "(id integer not null primary key, v varchar(5))");
    exec(destinationDb(), "drop table if exists keyed");
    begin();
    convertTable("src", "keyed", "dst", true, false, true, false, false);
    const std::string out = end();
    EXPECT_TRUE(has(out, "Error Creating Duplicate Table Structure")) << out;
    EXPECT_TRUE(has(out, "Unable to Convert Table")) << out;
}

// A name that does not start with a letter gets a "t" prefix, and with destination "dstmain" the
// create statement names the main schema.
TEST_F(ConvertTest, ANonLetterNameGetsItsPrefixUnderADestinationSchema)
{
    table(sourceDb(), "1data", "(a integer); insert into \"1data\" values (5)");
    exec(destinationDb(), "drop table if exists t1data");
    begin();
    convertTable("src", "1data", "dstmain", false, false, true, false, true);
    const std::string out = end();
    EXPECT_TRUE(has(out, "Warning: Converting Tablename from 1data to t1data (must start with alpha char)")) << out;
    EXPECT_TRUE(has(out, "Create SQL stmt = create table main.t1data ( a Integer );")) << out;
    EXPECT_TRUE(has(out, "Success: 1 of 1 Records Validated")) << out;
    EXPECT_EQ(scalar(destinationDb(), "select a from t1data"), "5");
}

// bigint gives no type text, so that column is dropped from the create: bigs keeps a and c, and
// bigl keeps only a.
TEST_F(ConvertTest, AColumnWithoutTypeTextLeavesNoTraceInTheCreate)
{
    table(sourceDb(), "bigs", "(a integer, b bigint, c integer)");
    table(sourceDb(), "bigl", "(a integer, b bigint)");
    for (const char* name : {"bigs", "bigl"})
        exec(destinationDb(), std::string("drop table if exists ") + name);
    begin();
    convertTable("src", "bigs", "dst", false, false, false, false, true);
    convertTable("src", "bigl", "dst", false, false, false, false, true);
    const std::string out = end();
    EXPECT_TRUE(has(out, "Invalid Column (2)-- Skipping")) << out;
    EXPECT_TRUE(has(out, "Create SQL stmt = create table bigs ( a Integer, c Integer );")) << out;
    EXPECT_TRUE(has(out, "Create SQL stmt = create table bigl ( a Integer );")) << out;
}

// The existing destination table is dropped only when the new create can succeed, so a create that
// is refused leaves the old rows in place.
TEST_F(ConvertTest, DropExistingNeverCostsRowsForARefusedCreate)
{
    // Creates that can never succeed: a source column the library will not
    // name, or no column the destination can be given at all.  Neither
    // reaches the destination, whose table keeps its rows.
    struct Case { const char* table; const char* sourceColumns; };
    // "a;b" is a column name the library will not put in a statement, and a table with only a
    // bigint column yields no column at all.
    for (const Case& c : {Case{"semi", "(\"a;b\" integer)"}, Case{"onlybig", "(b bigint)"}}) {
        SCOPED_TRACE(c.table);
        const std::string name = c.table;
        table(sourceDb(), name, c.sourceColumns);
        table(destinationDb(), name, "(x integer); insert into " + name + " values (1); insert into " + name
                                         + " values (2)");
        begin();
        convertTable("src", name, "dst", false, false, false, true, false);
        const std::string out = end();
        EXPECT_TRUE(has(out, "Error Creating Duplicate Table Structure")) << out;
        EXPECT_FALSE(has(out, "Deleting Already Existing Table")) << out;
        // Both rows of the existing destination table must still be there.
        EXPECT_EQ(scalar(destinationDb(), "select count(*) from " + name), "2");
    }

    // A valid create over an existing table: dropped and created again.
    table(sourceDb(), "keep", "(a integer); insert into keep values (1); insert into keep values (2)");
    table(destinationDb(), "keep", "(a integer); insert into keep values (9)");
    begin();
    convertTable("src", "keep", "dst", false, false, true, true, false);
    std::string out = end();
    EXPECT_TRUE(has(out, "Warning: Deleting Already Existing Table")) << out;
    EXPECT_TRUE(has(out, "Success: 2 of 2 Records Validated")) << out;

    // Without dropExisting the existing table stops the conversion.
    begin();
    // The eighth argument is dropExisting; with it false, the table left by the previous call
    // makes the create fail.
    convertTable("src", "keep", "dst", false, false, false, false, false);
    out = end();
    EXPECT_TRUE(has(out, "Error Creating Duplicate Table Structure")) << out;
}

// Here the drop does happen, but the create that follows still fails, and the converter reports
// that the existing table was kept.
TEST_F(ConvertTest, APopulatedTableSurvivesACreateRefusedForAnotherReason)
{
    // The driver describes a column by its first 39 characters, so these
    // two become one name twice.  SQLite refuses the first create because
    // the table exists; only after the drop does the duplicate refuse it.
    const std::string stem(39, 'c');
    table(sourceDb(), "twins", "(" + stem + "1 integer, " + stem + "2 integer)");
    table(destinationDb(), "twins", "(x integer); insert into twins values (1); insert into twins values (2)");
    begin();
    convertTable("src", "twins", "dst", false, false, false, true, false);
    const std::string out = end();
    EXPECT_TRUE(has(out, "Warning: Create Failed, Existing Table Kept")) << out;
    EXPECT_TRUE(has(out, "Error Creating Duplicate Table Structure")) << out;
    // The original rows 1 and 2 survive in the destination.
    EXPECT_EQ(scalar(destinationDb(), "select group_concat(x) from twins"), "1,2");
}

// The type texts columnDefinition builds from one hand-made column. The table's only key is on
// "id", which forces "not null" even when the column allows NULL.
TEST(ColumnDefinition, TypeTextsOnHandMadeColumns)
{
    struct Case {
        const char* what;
        const char* name;
        int type, precision, scale, nullable;
        bool charToVarchar, stripSpaces;
        int result;
        const char* text;
    };
    // CHAR becomes VARCHAR only when asked and only below 254; names are lower-cased, spaces are
    // either stripped or kept with the name quoted, and a timestamp drops its precision.
    const Case cases[] = {
        {"short CHAR to VARCHAR", "c", 1, 253, 0, 1, true, false, 0, "c Varchar(253)"},
        {"CHAR(254) stays", "c", 1, 254, 0, 1, true, false, 0, "c Char(254)"},
        {"no conversion asked", "c", 1, 253, 0, 1, false, false, 0, "c Char(253)"},
        {"NUMERIC keeps its scale", "n", 2, 10, 2, 1, false, false, 0, "n Numeric(10,2)"},
        {"DECIMAL without scale", "n", 3, 8, 0, 1, false, false, 0, "n Decimal(8)"},
        {"not nullable", "i", 4, 10, 0, 0, false, false, 0, "i Integer not null"},
        {"a nullable key column", "id", 4, 10, 0, 1, false, false, 0, "id Integer not null"},
        {"a timestamp", "t", 93, 26, 6, 2, false, false, 0, "t TimeStamp"},
        {"long varchar", "l", -1, 65536, 0, 1, false, false, 0, "l Long Varchar"},
        {"spaces stripped", "First Name", 12, 5, 0, 1, false, true, 0, "firstname Varchar(5)"},
        {"spaces kept and quoted", "First Name", 12, 5, 0, 1, false, false, 0, "\"first name\" Varchar(5)"},
        {"BIGINT has no text", "b", -5, 19, 0, 1, false, false, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableData t;
        SQLcolumn col;
        col.name = c.name;
        col.sqlType = c.type;
        col.precision = c.precision;
        col.scale = c.scale;
        col.nullable = c.nullable;
        t.columns.push_back(col);
        KeyData key;
        key.ColumnName = "id";
        t.keys.push_back(key);
        std::string statement;
        // columnDefinition returns 0 with the text appended, or -1 with nothing appended, as for
        // bigint.
        EXPECT_EQ(t.columnDefinition(0, statement, c.charToVarchar, false, c.stripSpaces), c.result);
        EXPECT_EQ(statement, c.text);
    }
}

// compare treats CHAR and VARCHAR as equal, tolerates timestamp precision 19 or 26 and scale 0 or
// 6, and ignores a "t" prefix on a key's table name.
TEST(Compare, StructuresAndKeys)
{
    auto column = [](const char* name, int n, int type, int precision, int scale) {
        SQLcolumn c;
        c.name = name;
        c.colNum = n;
        c.sqlType = type;
        c.precision = precision;
        c.scale = scale;
        return c;
    };
    auto key = [](const char* table, const char* column, short seq) {
        KeyData k;
        k.TableName = table;
        k.ColumnName = column;
        k.keySeq = seq;
        return k;
    };
    TableData a, b;
    a.columns = {column("name", 1, 1, 20, 0), column("t", 2, 93, 19, 0)};
    b.columns = {column("name", 1, 12, 20, 0), column("t", 2, 93, 26, 6)};
    a.maxCol = b.maxCol = 2;
    a.keys = {key("1data", "name", 1)};
    b.keys = {key("t1data", "name", 1)};
    EXPECT_TRUE(a.compare(b, false)) << "char against varchar, stamp 19/26 and 0/6, 't' prefix";

    // A key row on one side only fails the comparison in both directions and prints a message.
    b.keys.push_back(key("t1data", "t", 2));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(a.compare(b, false)) << "a key row the other lacks";
    EXPECT_FALSE(b.compare(a, false));
    EXPECT_TRUE(has(testing::internal::GetCapturedStdout(), "Keys (1) don;t match"));

    // Keys are only compared when both sides have them.
    b.keys.clear();
    EXPECT_TRUE(a.compare(b, false)) << "only one side has keys";

    // A trailing defprimkey column is ignored, together with the key built on it.
    TableData withDef = b;
    withDef.columns.push_back(column("defprimkey", 3, 4, 10, 0));
    withDef.maxCol = 3;
    withDef.keys = {key("x", "defprimkey", 1)};
    EXPECT_TRUE(a.compare(withDef, false)) << "a trailing defprimkey column is ignored, keys too";

    // Timestamp precision 23 is neither 19 nor 26, so the columns no longer match.
    b.columns[1].precision = 23;
    EXPECT_FALSE(a.compare(b, false));

    // dump prints the user name but prints the password only as asterisks.
    TableData shown;
    shown.User = "tester";
    shown.Pass = "Sw0rdfish42";
    testing::internal::CaptureStdout();
    shown.dump();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(has(out, "User = tester, Pass = ****, requireupd=0")) << out;
    EXPECT_FALSE(has(out, "Sw0rdfish42"));
}

// insertDefDataonNull writes a default by bound type: 0 for integers and doubles, a single space
// for text, and year 1792, month 1, day 1 for dates.
TEST(Defaults, NullsBecomeTheDefaultOfTheBoundType)
{
    std::int64_t big = 77;
    double d = 7.5;
    char text[4] = "abc";
    TimestampStruct ts{};
    struct Case {
        int sqlType, cType;
        void* buffer;
    };
    const Case cases[] = {{4, -25, &big}, {3, 8, &d}, {12, 1, text}, {91, 11, &ts}};
    for (const Case& c : cases) {
        SQLcolumn col;
        col.sqlType = c.sqlType;
        col.cType = c.cType;
        col.buffer = c.buffer;
        insertDefDataonNull(col);
    }
    EXPECT_EQ(big, 0);
    EXPECT_EQ(d, 0.0);
    EXPECT_STREQ(text, " ");
    EXPECT_EQ(ts.year, 1792);
    EXPECT_EQ(ts.month, 1);
    EXPECT_EQ(ts.day, 1);
    // normalizeColumnName lower-cases the name and removes spaces only when its flag is true.
    EXPECT_EQ(normalizeColumnName("First Name", true), "firstname");
    EXPECT_EQ(normalizeColumnName("First Name", false), "first name");
}

// SQLite describes every column as nullable and CHAR as VARCHAR, so these
// branches are driven on hand-made column records.
TEST(CopyRules, ANullTheDestinationRefusesBecomesTheDefault)
{
    char text[8] = "old";
    std::int64_t number = 5;
    TimestampStruct stamp{2020, 2, 3, 4, 5, 6, 7};
    struct Case {
        const char* what;
        int sqlType, cType, nullable, sourceInd;
        void* buffer;
        int wantInd;
    };
    const Case cases[] = {
        {"text into NOT NULL", 12, 1, 0, -1, text, -3},
        {"integer into NOT NULL", 4, -25, 0, -1, &number, -3},
        {"date into NOT NULL", 93, 11, 0, -1, &stamp, -3},
        {"NULL where NULL is taken", 12, 1, 1, -1, nullptr, -1},
        {"NULL where nullability is unknown", 12, 1, 2, -1, nullptr, -1},
        {"a value keeps its length", 12, 1, 0, 5, nullptr, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SQLcolumn description, bound;
        description.sqlType = bound.sqlType = c.sqlType;
        bound.cType = c.cType;
        description.nullable = c.nullable;
        bound.buffer = c.buffer;
        int warnings = 0;
        passIndicator(c.sourceInd, description, &bound, false, warnings);
        EXPECT_EQ(bound.strlenInd, c.wantInd);
    }
    // The defaults overwrote the old buffer contents: text, integer and every timestamp field, the
    // hour included.
    EXPECT_STREQ(text, " ");
    EXPECT_EQ(number, 0);
    EXPECT_EQ(stamp.year, 1792);
    EXPECT_EQ(stamp.hour, 0);

    // Printing is on here: the call with no bound column prints the un-Null warning, and of the 21
    // calls that follow, all sharing one counter, exactly 20 print a note before the stop message
    // appears.
    SQLcolumn description;
    description.nullable = 0;
    testing::internal::CaptureStdout();
    int warnings = 0;
    passIndicator(-1, description, nullptr, true, warnings);
    for (int i = 0; i < 21; ++i) {
        SQLcolumn bound;
        bound.sqlType = 4;
        bound.cType = -25;
        bound.buffer = &number;
        passIndicator(-1, description, &bound, true, warnings);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(has(out, "Warning: Cannot un-Null Null data intended for a non-Null column\n")) << out;
    std::size_t notes = 0;
    for (std::size_t at = out.find("Warninig, Cannot Place Null"); at != std::string::npos;
         at = out.find("Warninig, Cannot Place Null", at + 1))
        ++notes;
    EXPECT_EQ(notes, 20u);
    EXPECT_TRUE(has(out, "Warning: Not printing out anymore Not-null column warnings, you get the picture\n"));
}

// compareColumnValues picks the comparison from the bound C type; a source NULL matches a
// destination " " only when the destination is not nullable and the source's nullable value is 1.
TEST(CopyRules, ValidationComparesByTheBoundType)
{
    struct Value {
        int cType;
        std::string text;
        std::int64_t number;
        double real;
        TimestampStruct stamp;
        int ind;
        int nullable;
    };
    struct Case {
        const char* what;
        Value from, to;
        bool match;
        const char* line;
    };
    const TimestampStruct day{2024, 5, 6, 0, 0, 0, 0}, later{2024, 5, 7, 0, 0, 0, 0};
    // Each failing case names record 3 and column points(2) in its message; two NULLs match
    // whatever their buffers hold, and integers beyond 32 bits are compared whole.
    const Case cases[] = {
        {"trailing blanks do not count", {1, "ab  ", 0, 0, {}, 4, 1}, {1, "ab", 0, 0, {}, 2, 1}, true, ""},
        {"text lost at the destination", {1, "ab", 0, 0, {}, 2, 1}, {1, "", 0, 0, {}, -1, 1}, false,
         "Found Invalid record[3](char) Column points(2), valFrom=(ab), valTo=(NULL)\n"},
        {"the copy's default for a NOT NULL column", {1, "", 0, 0, {}, -1, 1}, {1, " ", 0, 0, {}, 1, 0}, true, ""},
        {"unknown nullability is no excuse", {1, "", 0, 0, {}, -1, 2}, {1, " ", 0, 0, {}, 1, 0}, false,
         "Found Invalid record[3](char) Column points(2), valFrom=(NULL), valTo=()\n"},
        {"both NULL", {-25, "", 0, 0, {}, -1, 1}, {-25, "", 9, 0, {}, -1, 1}, true, ""},
        {"large integers whole", {-25, "", 3000000000LL, 0, {}, 8, 1}, {-25, "", 3000000000LL, 0, {}, 8, 1}, true,
         ""},
        {"integers differ", {-25, "", 3, 0, {}, 8, 1}, {-25, "", 4, 0, {}, 8, 1}, false,
         "Found Invalid record[3](int) Column points(2), valFrom=3, valTo=4\n"},
        {"fractions count", {8, "", 0, 12.5, {}, 8, 1}, {8, "", 0, 12.0, {}, 8, 1}, false,
         "Found Invalid record[3](doub) Column points(2), valFrom=12.500000, valTo=12.000000\n"},
        {"stamps differ", {11, "", 0, 0, day, 16, 1}, {11, "", 0, 0, later, 16, 1}, false,
         "Found Invalid record[3](stamp) Column points(2), TS: y=2024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both text buffers start zeroed and strncpy copies at most 15 bytes, so each keeps its
        // terminating zero.
        char fromText[16] = {0}, toText[16] = {0};
        std::int64_t fromNumber = c.from.number, toNumber = c.to.number;
        double fromReal = c.from.real, toReal = c.to.real;
        TimestampStruct fromStamp = c.from.stamp, toStamp = c.to.stamp;
        std::strncpy(fromText, c.from.text.c_str(), sizeof fromText - 1);
        std::strncpy(toText, c.to.text.c_str(), sizeof toText - 1);
        // The buffer is chosen by C type: text for 1, integer for -25, double for 8, and the
        // timestamp for any other type.
        auto column = [](const Value& v, char* text, std::int64_t* number, double* real, TimestampStruct* stamp) {
            SQLcolumn col;
            col.name = "points";
            col.colNum = 2;
            col.cType = v.cType;
            col.strlenInd = v.ind;
            col.nullable = v.nullable;
            col.buffer = v.cType == 1 ? static_cast<void*>(text)
                         : v.cType == -25 ? static_cast<void*>(number)
                         : v.cType == 8 ? static_cast<void*>(real)
                                        : static_cast<void*>(stamp);
            return col;
        };
        const SQLcolumn from = column(c.from, fromText, &fromNumber, &fromReal, &fromStamp);
        const SQLcolumn to = column(c.to, toText, &toNumber, &toReal, &toStamp);
        int warnings = 0;
        testing::internal::CaptureStdout();
        EXPECT_EQ(compareColumnValues(3, from, to, false, warnings), c.match);
        const std::string out = testing::internal::GetCapturedStdout();
        // An empty expected line means the comparison must print nothing at all.
        if (*c.line)
            EXPECT_TRUE(has(out, c.line)) << out;
        else
            EXPECT_EQ(out, "");
    }
}

// ------------------------------------------------------------------ copy

class CopyTest : public ConvertTest
{
protected:
    // Ten source rows with id 1 to 10 and points equal to id plus 2, and an empty destination
    // table with the same structure.
    void SetUp() override
    {
        std::string rows;
        for (int i = 1; i <= 10; ++i)
            rows += "insert into ten values (" + std::to_string(i) + ", " + std::to_string(i + 2) + ");";
        table(sourceDb(), "ten", "(id integer primary key, points integer);" + rows);
        table(destinationDb(), "ten", "(id integer primary key, points integer)");
    }
};

// For ten rows progress appears every second row, 0% through 100%; each text is erased with
// backspaces, and the final line is padded with spaces to cover the last progress text.
TEST_F(CopyTest, ProgressEveryOtherRowThenASilentRecopy)
{
    begin();
    EXPECT_EQ(CopyTable("src", "ten", "dst", "ten"), 0);
    std::string out = end();
    const std::vector<std::string> want = {
        "Progress: 0% (0 of 10) records Copied",   "Progress: 20% (2 of 10) records Copied",
        "Progress: 40% (4 of 10) records Copied",  "Progress: 60% (6 of 10) records Copied",
        "Progress: 80% (8 of 10) records Copied",  "Progress: 100% (10 of 10) records Copied"};
    EXPECT_EQ(progressTexts(out, "Copied"), want) << out;
    EXPECT_TRUE(has(out, std::string(want.back().size(), '\b'))) << "each text is erased";
    EXPECT_TRUE(has(out, "Copy: Success: Copied 10 of 10 Records                   \n")) << out;

    begin();
    // Copying the same rows again collides on every primary key, yet no error is printed and the
    // copy and validation both report success.
    EXPECT_EQ(CopyTable("src", "ten", "dst", "ten", true, false), 0);
    out = end();
    EXPECT_FALSE(has(out, "SQL error")) << "duplicates pass silently:\n" << out;
    EXPECT_FALSE(has(out, "CopyTable Error")) << out;
    EXPECT_TRUE(has(out, "Copy: Success: Copied 10 of 10 Records")) << out;
    EXPECT_TRUE(has(out, "Success: 10 of 10 Records Validated")) << out;
}

// After id 1's points change from 3 to 4, validation stops at the first mismatch, so none of the
// ten records count as validated and the call returns -3.
TEST_F(CopyTest, AnAlteredValueFailsTheValidation)
{
    ASSERT_EQ(CopyTable("src", "ten", "dst", "ten"), 0);
    exec(destinationDb(), "update ten set points = 4 where id = 1");
    begin();
    const int result = CopyTable("src", "ten", "dst", "ten", true, false);
    const std::string out = end();
    EXPECT_EQ(result, -3);
    EXPECT_TRUE(has(out, "Found Invalid record[1](int) Column points(2), valFrom=3, valTo=4\n")) << out;
    EXPECT_TRUE(has(out, "Failure: 0 of 10 Records Validated")) << out;
    EXPECT_FALSE(has(out, "Success: 10 of 10 Records Validated")) << out;

    // With id 1 restored and id 2 changed, exactly one record matches before validation stops.
    exec(destinationDb(), "update ten set points = 99 where id = 2; update ten set points = 3 where id = 1");
    begin();
    EXPECT_FALSE(compareTableData("src", "ten", "dst", "ten", " ", false));
    const std::string second = end();
    EXPECT_TRUE(has(second, "Failure: 1 of 10 Records Validated")) << "one record matched before the failing one\n"
                                                                      << second;
}

// A value beyond 32 bits, a numeric and a decimal arrive exactly as they were stored.
TEST_F(CopyTest, ValuesTravelWhole)
{
    table(sourceDb(), "wide", "(big integer, money numeric(10,2), price decimal(8,3));"
                              "insert into wide values (3000000000, 12.5, 1.125)");
    table(destinationDb(), "wide", "(big integer, money numeric(10,2), price decimal(8,3))");
    begin();
    EXPECT_EQ(CopyTable("src", "wide", "dst", "wide", true, false), 0);
    const std::string out = end();
    EXPECT_TRUE(has(out, "Success: 1 of 1 Records Validated")) << out;
    EXPECT_EQ(scalar(destinationDb(), "select big || ' ' || money || ' ' || price from wide"),
              "3000000000 12.5 1.125");

    exec(destinationDb(), "update wide set money = 12.0");
    begin();
    // Numeric values are compared as doubles, so 12.5 against 12.0 shows in the message as
    // 12.500000 and 12.000000.
    EXPECT_FALSE(compareTableData("src", "wide", "dst", "wide", " ", false)) << "12.5 against 12.0";
    EXPECT_TRUE(has(end(), "valFrom=12.500000, valTo=12.000000"));
}

TEST_F(CopyTest, RowFailuresEndInFailure)
{
    // A text longer than its declared column is cut on reading: not copied.
    table(sourceDb(), "cut", "(v varchar(5)); insert into cut values ('abcdefghij'); insert into cut values ('ok')");
    table(destinationDb(), "cut", "(v varchar(5))");
    begin();
    EXPECT_EQ(CopyTable("src", "cut", "dst", "cut"), -2);
    std::string out = end();
    EXPECT_TRUE(has(out, "Copy: Failure: Only copied 2 of 2 Records")) << out;
    EXPECT_EQ(scalar(destinationDb(), "select group_concat(v) from cut"), "ok");

    // A CHECK failure is an append error, logged, not a duplicate.
    table(sourceDb(), "chk", "(n integer); insert into chk values (7)");
    // A destination CHECK failure is reported as an append error, and the copy returns -2.
    table(destinationDb(), "chk", "(n integer check (n < 5))");
    begin();
    EXPECT_EQ(CopyTable("src", "chk", "dst", "chk"), -2);
    out = end();
    EXPECT_TRUE(has(out, "CopyTable Error in Append: (0)")) << out;
    EXPECT_TRUE(has(out, "CHECK constraint failed")) << out;

    // So is a NOT NULL failure (the driver calls every column nullable).
    table(sourceDb(), "nn", "(n integer); insert into nn values (null)");
    table(destinationDb(), "nn", "(n integer not null)");
    begin();
    EXPECT_EQ(CopyTable("src", "nn", "dst", "nn"), -2);
    out = end();
    EXPECT_TRUE(has(out, "CopyTable Error in Append: (0)")) << out;
    EXPECT_TRUE(has(out, "NOT NULL constraint failed")) << out;
}

// A bigint destination column cannot be bound, and a missing destination column is found before
// any row moves; both return -1.
TEST_F(CopyTest, AnUnbindableOrMissingDestinationColumnStopsAtOnce)
{
    table(sourceDb(), "b", "(n integer); insert into b values (1)");
    table(destinationDb(), "b", "(n bigint)");
    begin();
    EXPECT_EQ(CopyTable("src", "b", "dst", "b"), -1);
    std::string out = end();
    EXPECT_TRUE(has(out, "Error trying to bind in copytable: \"Unknown type\" -5 on col (1)")) << out;

    table(destinationDb(), "b", "(m integer)");
    begin();
    EXPECT_EQ(CopyTable("src", "b", "dst", "b"), -1);
    out = end();
    EXPECT_TRUE(has(out, "column n is missing at the destination")) << out;
}

// The where text is applied to the source query, so only ids 1 to 4 are counted and copied.
TEST_F(CopyTest, ASelectionLimitsTheSourceRows)
{
    begin();
    EXPECT_EQ(CopyTable("src", "ten", "dst", "ten", " where id <= 4", true, false), 0);
    const std::string out = end();
    EXPECT_TRUE(has(out, "Copy: Success: Copied 4 of 4 Records")) << out;
}

} // namespace
