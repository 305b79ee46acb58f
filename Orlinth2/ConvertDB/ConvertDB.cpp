/*
 * Copies one table from a source data source to a destination. TableData::init reads the column
 * layout with a select that returns no rows, and reads the primary keys from catalog rows.
 * createDuplicate turns that into create table and add primary key statements on the destination,
 * then reads the new table back into a second TableData; convertTable runs these steps before
 * handing the rows to CopyTable. Column and catalog names are lowered as they are read, and
 * compare and checkDefKey test two TableData for the same shape, allowing one extra trailing
 * defprimkey column. Every caught SQLexception pointer is deleted after its message is used, or is
 * thrown on to an outer catch that deletes it.
 */
#include "ConvertDB.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "CopyTable.h"
#include "LogFile.h"
#include "SQLdirectory.h"
#include "SqlInternal.h"
#include "Utilities.h"

namespace {

// True only when the first character is a letter; an empty name counts as not starting with a
// letter, so createDuplicate turns an empty TableN into "t".
bool isLetter(const std::string& s) { return !s.empty() && std::isalpha(static_cast<unsigned char>(s[0])); }

// A field for which getField returns null gives an empty string, so callers test for empty and
// cover both cases; otherwise trailing spaces are cut and the text is lowered, e.g. "ORDERS   "
// becomes "orders".
std::string fieldText(SQLrecord& record, const char* name)
{
    void* value = record.getField(name);
    if (!value)
        return std::string();
    std::string text(trimTrailingSpaces(static_cast<char*>(value)));
    makeLower(text);
    return text;
}

// The pair is printed only when both sides are non-empty; with one side empty only the lead and a
// line end appear.
void printPair(const char* lead, const std::string& a, const std::string& b)
{
    std::printf("%s", lead);
    if (!a.empty() && !b.empty())
        std::printf(" (%s,%s)\n", a.c_str(), b.c_str());
    else
        std::printf("\n");
}

// Opens a catalog list on a record of dsn and hands every row to row; an
// SQLexception is logged with failFormat (one %s: its message) and gives -1.
int forEachCatalogRow(const std::string& dsn, const std::function<void(SQLrecord&)>& open,
                      const std::function<void(SQLrecord&)>& row, const char* failFormat)
{
    // open must run before bindColumns and the first fetch; row sees each fetched row in turn
    // until isEOF, and close is reached only when no exception was thrown.
    try {
        SQLrecord record(dsn);
        open(record);
        record.bindColumns();
        record.fetchFirst();
        while (!record.isEOF()) {
            row(record);
            record.fetchNext();
        }
        record.close();
    } catch (SQLexception* e) {
        logError(ZV_HERE, failFormat, e->getMessage().c_str());
        delete e;
        return -1;
    }
    return 0;
}

// Used by the dump methods so that empty facts leave no "name = ," behind.
void printIfSet(const char* label, const std::string& value)
{
    if (!value.empty())
        std::printf("%s = %s, ", label, value.c_str());
}

// Whether a driver's refusal of a create says that the table exists
// (SQLSTATE 42S01, or the words SQLite and most others use).
bool SaysTableExists(const std::string& refusal)
{
    // Lowering the text lets "42S01" match "42s01" and the words match in any letter case, e.g.
    // "Table T1 ALREADY EXISTS" gives true.
    std::string text = refusal;
    makeLower(text);
    return text.find("42s01") != std::string::npos || text.find("already exists") != std::string::npos;
}

// Whether the data source lists a table of that name (schema dropped).
bool tableExists(const std::string& dsn, const std::string& fullName)
{
    // Everything up to the first dot is dropped and the rest lowered, e.g. "App.Orders" becomes
    // "orders", matching the lowered names loadTableNames collects; a failed listing gives false,
    // so createDuplicate then drops nothing.
    std::string base = fullName.substr(fullName.find('.') == std::string::npos ? 0 : fullName.find('.') + 1);
    makeLower(base);
    std::vector<std::string> names;
    if (loadTableNames(dsn, names) != 0)
        return false;
    for (const std::string& n : names)
        if (n == base)
            return true;
    return false;
}

} // namespace

// ------------------------------------------------------------------ KeyData

bool KeyData::compare(const KeyData& other, bool verbose) const
{
    // Different table names still pass when one begins with 't' and the other does not begin with
    // a letter; e.g. "t2024" against "2024" passes, and the rest of the two names is not compared.
    if (TableName != other.TableName) {
        const bool prepended = (!TableName.empty() && TableName[0] == 't' && !isLetter(other.TableName)) ||
                               (!other.TableName.empty() && other.TableName[0] == 't' && !isLetter(TableName));
        if (prepended) {
            if (verbose)
                std::printf("Ignoring Tablenames with 't' prepended to nonalpha char\n");
        } else {
            if (verbose)
                printPair("Key Table Names do not Match ", TableName, other.TableName);
            return false;
        }
    }
    // Both column names go through normalizeColumnName with its flag set, so the test is on the
    // normalised forms, not the stored text.
    const std::string a = normalizeColumnName(ColumnName, true);
    const std::string b = normalizeColumnName(other.ColumnName, true);
    if (a != b) {
        if (verbose)
            printPair("Key Column Names do not Match ", a, b);
        return false;
    }
    // keySeq is the column's position within the key, so the same columns in a different key order
    // fail here.
    if (keySeq != other.keySeq) {
        if (verbose)
            std::printf("KeySeq's do not Match (%d,%d)\n", keySeq, other.keySeq);
        return false;
    }
    return true;
}

// Writes one line; empty text facts are left out, keySeq always appears.
void KeyData::dump() const
{
    printIfSet("TableCatalog", TableCatalog);
    printIfSet("TableSchema", TableSchema);
    printIfSet("TableName", TableName);
    printIfSet("ColumnName", ColumnName);
    std::printf("keySeq = %d, ", keySeq);
    printIfSet("keyName", keyName);
    std::printf("\n");
}

// ---------------------------------------------------------------- TableData

TableData::TableData()
{
    // The reserves only preallocate and set no limit. SqlText2Type gives the type word used in
    // create statements; 10 and 92 both give Time, 9 and 91 Date, 11 and 93 TimeStamp, and a type
    // missing from the map makes columnDefinition skip the column.
    columns.reserve(80);
    keys.reserve(35);
    SqlText2Type = {{1, "Char"},  {12, "Varchar"},  {-1, "Long Varchar"}, {4, "Integer"}, {5, "Smallint"},
                    {2, "Numeric"}, {3, "Decimal"}, {6, "Float"},         {7, "Real"},    {8, "Double"},
                    {10, "Time"},  {92, "Time"},   {9, "Date"},           {91, "Date"},   {11, "TimeStamp"},
                    {93, "TimeStamp"}};
}

// Copies the connection facts and flags of an open record; maxCol, the record's column count,
// bounds the describe loop in init. It touches neither columns nor keys.
void TableData::loadFromRecord(SQLrecord& record)
{
    DBMS = record.dbmsName();
    Dsn = record.dsn();
    Schema = record.schema();
    TableN = record.tableName();
    User = record.userid();
    Pass = record.password();
    requireupd = record.flags.requireupd;
    usegrave = record.flags.usegrave;
    noPosUpdate = record.flags.noPosUpdate;
    noPosDelete = record.flags.noPosDelete;
    db2PosUpdate = record.flags.db2PosUpdate;
    db2PosDelete = record.flags.db2PosDelete;
    fixFieldNames = record.flags.fixFieldNames;
    maxCol = record.numColumns();
}

// The "where 1=0" select returns no rows but gives the full column layout. Columns are numbered 1
// to maxCol, and names are lowered before they are stored.
int TableData::init(const std::string& dsn, const std::string& table)
{
    try {
        SQLrecord record(dsn);
        record.open(table, "select * from " + record.sqlName(table) + " where 1=0");
        record.bindColumns();
        loadFromRecord(record);
        for (int n = 1; n <= maxCol; ++n) {
            // A null description is skipped, so columns may hold fewer entries than maxCol; a
            // returned description is copied into columns and then deleted here.
            SQLcolumn* c = record.describeColumn(n);
            if (!c)
                continue;
            makeLower(c->name);
            columns.push_back(*c);
            delete c;
        }
        record.close();
    } catch (SQLexception* e) {
        logError(ZV_HERE, "Unable to init TableData\n%s", e->getMessage().c_str());
        delete e;
        return -1;
    }
    // A failed key lookup is only reported: init still returns 0, so a table without key
    // information is still converted, just without keys.
    if (getPrimaryKeys(table, dsn) != 0)
        std::printf("Can;t get Key info, too bad...\n");
    return 0;
}

// Adds one KeyData per catalog row, in the order the catalog returns them, to keys without
// clearing it first, so calling this twice lists each key twice; gives 0, or -1 when the catalog
// read throws.
int TableData::getPrimaryKeys(const std::string& table, const std::string& dsn)
{
    return forEachCatalogRow(
        dsn, [&](SQLrecord& record) { record.GetPrimaryKeys(table); },
        [&](SQLrecord& record) {
            KeyData key;
            key.TableCatalog = fieldText(record, "table_cat");
            key.TableSchema = fieldText(record, "table_schem");
            key.TableName = fieldText(record, "table_name");
            key.ColumnName = record.normaliseName(fieldText(record, "column_name"));
            SQLcolumn* seq = record.getColumn("key_seq");
            const void* value = record.getField("key_seq");
            // When cType is 1 the value is read as text and parsed with atoi, otherwise as a
            // 32-bit integer; when the column or value is missing, keySeq keeps the value KeyData
            // starts with.
            if (seq && value)
                key.keySeq = seq->cType != 1 ? static_cast<short>(*static_cast<const std::int32_t*>(value))
                                             : static_cast<short>(std::atoi(static_cast<const char*>(value)));
            key.keyName = fieldText(record, "pk_name");
            keys.push_back(key);
        },
        "Unable to Get Primary Keys\n%s");
}

// Appends the lowered table names of dsn to names without clearing it; 0 on success, -1 when the
// catalog read throws.
int loadTableNames(const std::string& dsn, std::vector<std::string>& names)
{
    return forEachCatalogRow(
        dsn, [](SQLrecord& record) { record.GetTableNames(); },
        [&](SQLrecord& record) { names.push_back(fieldText(record, "table_name")); }, "Unable to Get Table Names: %s\n");
}

// Prints the connection facts, flags, every column and every key; the password only shows whether
// one is set.
void TableData::dump() const
{
    printIfSet("DBMS", DBMS);
    printIfSet("Dsn", Dsn);
    printIfSet("Schema", Schema);
    printIfSet("TableN", TableN);
    printIfSet("User", User);
    if (!Pass.empty())
        std::printf("Pass = ****, ");   // a password is never printed
    std::printf("requireupd=%d, ", requireupd);
    std::printf("usegrave=%d, ", usegrave);
    std::printf("noPosUpdate=%d, ", noPosUpdate);
    std::printf("noPosDelete=%d, ", noPosDelete);
    std::printf("db2PosUpdate=%d, ", db2PosUpdate);
    std::printf("db2PosDelete=%d, ", db2PosDelete);
    std::printf("fixFieldNames=%d\n", fixFieldNames);
    std::printf("maxCol = %d\n", maxCol);
    if (columns.empty())
        std::printf("No Column Data\n");
    for (const SQLcolumn& c : columns)
        c.dump();
    if (keys.empty())
        std::printf("No Key Data\n");
    for (const KeyData& k : keys)
        k.dump();
}

// True only when the column counts differ by exactly one and the larger table's last column
// normalises to "defprimkey"; count is then the smaller table's column count, e.g. 5 against 6
// gives 5. In every other case count is this table's maxCol and the result is false.
bool TableData::checkDefKey(const TableData& other, int& count, bool verbose) const
{
    const int a = static_cast<int>(columns.size());
    const int b = static_cast<int>(other.columns.size());
    const TableData* bigger = nullptr;
    if (a == b + 1) {
        if (verbose)
            std::printf("checkDefKey: this is 1 bigger than obj\n");
        bigger = this;
    } else if (b == a + 1) {
        if (verbose)
            std::printf("checkDefKey: obj is 1 bigger than this\n");
        bigger = &other;
    } else {
        if (verbose)
            std::printf("checkDefKey: Neither is one bigger than the other\n");
        count = maxCol;
        return false;
    }
    const std::string last = normalizeColumnName(bigger->columns.back().name, true);
    if (verbose)
        std::printf("checkDefKey: extran col name = %s\n", last.c_str());
    if (last == "defprimkey") {
        if (verbose)
            std::printf("Warning: Ignoring Default Prim Key in comaprisons\n");
        count = static_cast<int>(bigger->columns.size()) - 1;
        return true;
    }
    if (verbose)
        std::printf("checkDefKey: Extra column is not defprimkey, something is seriously wrong\n");
    count = maxCol;
    return false;
}

// When checkDefKey accepts a trailing defprimkey the maxCol counts may differ and the key lists
// are not compared at all; otherwise maxCol must be equal.
bool TableData::compare(const TableData& other, bool verbose) const
{
    int count = 0;
    const bool defKey = checkDefKey(other, count, verbose);
    if (!defKey && maxCol != other.maxCol) {
        if (verbose)
            std::printf("Number of Columns Does not Match (%d,%d)\n", maxCol, other.maxCol);
        return false;
    }
    if (columns.empty() || other.columns.empty()) {
        if (verbose)
            std::printf("No Column Data (%d,%d)\n", columns.empty() ? 1 : 0, other.columns.empty() ? 1 : 0);
        return false;
    }
    // Columns are compared in order up to the shorter list and at most count, so the extra
    // defprimkey column is never compared.
    const int limit = std::min<int>(count, static_cast<int>(std::min(columns.size(), other.columns.size())));
    for (int i = 0; i < limit; ++i) {
        if (!columns[i].matches(other.columns[i], verbose)) {
            if (verbose)
                std::printf("Columns (%d) don;t match\n", i);
            return false;
        }
    }
    if (!defKey) {
        // When only one side has keys the tables still pass; only when both have keys are they
        // compared position by position.
        if (keys.empty() && other.keys.empty()) {
            std::printf("Warning: No key data for either table\n");
        } else if (keys.empty() || other.keys.empty()) {
            if (verbose)
                std::printf("No Key Data (%d,%d)\n", keys.empty() ? 1 : 0, other.keys.empty() ? 1 : 0);
        } else {
            // Every key of this table must equal the key at the same position in the other, and
            // the check after the loop fails when the other table has more keys.
            for (std::size_t i = 0; i < keys.size(); ++i) {
                // A key row the other table lacks is a mismatch.
                if (i >= other.keys.size() || !keys[i].compare(other.keys[i], verbose)) {
                    std::printf("Keys (%d) don;t match\n", static_cast<int>(i));
                    return false;
                }
            }
            if (other.keys.size() > keys.size()) {
                std::printf("Keys (%d) don;t match\n", static_cast<int>(keys.size()));
                return false;
            }
        }
    }
    if (verbose)
        std::printf("Validation Success: TableData Matches.\n");
    return true;
}

// Appends "name Type", then "(precision)" or "(precision,scale)" for character and numeric types,
// and " not null" when needed. For example, a nullable Char column of precision 20 with
// charToVarchar set becomes Varchar(20), while a Char(254) column stays Char. Returns 0, or -1
// when the type has no entry in SqlText2Type.
int TableData::columnDefinition(int i, std::string& statement, bool charToVarchar, bool verbose, bool stripSpaces,
                                const std::string& quote) const
{
    const SQLcolumn& c = columns[static_cast<std::size_t>(i)];
    std::string text = SQLrecord::sqlName(normalizeColumnName(c.name, stripSpaces), quote) + " ";
    int type = c.sqlType;
    if (type == 1 && c.precision < 254 && charToVarchar) {
        type = 12;
        if (verbose)
            std::printf("Warning: Converting Field (%d) from Char to Varchar\n", i);
    }
    auto it = SqlText2Type.find(type);
    if (it == SqlText2Type.end()) {
        if (verbose)
            std::printf("Type (%d) Not Found in SqlText2Type Map\n", type);
        return -1;   // nothing of this column enters the statement
    }
    text += it->second;
    if (type == 1 || type == 12 || type == 2 || type == 3) {
        text += '(';
        text += intToString(c.precision);
        // The scale is kept: a NUMERIC(10,2) column stays NUMERIC(10,2).
        if ((type == 2 || type == 3) && c.scale > 0) {
            text += ',';
            text += intToString(c.scale);
        }
        text += ')';
    }
    // A nullable column still gets " not null" when a key names it, since the primary key added
    // after the create needs non-null columns.
    if (c.nullable == 0) {
        text += " not null";
    } else {
        for (const KeyData& k : keys) {
            if (k.ColumnName == c.name) {
                if (verbose)
                    std::printf("Field (%s) is Primary KEY and Must be Not Null\n", c.name.c_str());
                text += " not null";
            }
        }
    }
    statement += text;
    return 0;
}

int TableData::createDuplicate(TableData& dup, const std::string& dstDsn, bool charToVarchar, bool createDefKey,
                               bool dropExisting, bool verbose)
{
    SQLrecord record(dstDsn);   // a failure here reaches the caller
    try {
        // The name is qualified only when the destination has a schema, and only then does a name
        // not starting with a letter get a 't' prefix; e.g. schema "app" and table "2024sales"
        // give "app.t2024sales", while with no schema the name is used unchanged.
        std::string full = TableN;
        if (!record.schema().empty()) {
            std::string base = TableN;
            if (!isLetter(TableN)) {
                base = "t" + TableN;
                std::printf("Warning: Converting Tablename from %s to %s (must start with alpha char)\n",
                            TableN.c_str(), base.c_str());
            }
            full = record.schema() + "." + base;
        }
        // The destination's identifier quote is passed to each column definition, so column names
        // are quoted the way the target expects.
        const std::string quote = record.identifierQuote();
        const std::string target = record.sqlName(full);
        std::string create = "create table " + target + " ( ";
        if (columns.empty()) {
            std::printf("Can;t Create Table: No Column Data\n");
            return -1;
        }
        const int count = static_cast<int>(columns.size());
        bool first = true;
        for (int i = 0; i < count; ++i) {
            if (verbose)
                std::printf("Processing Column (%d of %d)\n", i + 1, count);
            std::string definition;
            // The destination's fixFieldNames flag decides how column names are normalised; the
            // key list at the end uses the same flag, so the key names match the created columns.
            if (columnDefinition(i, definition, charToVarchar, verbose, record.flags.fixFieldNames != 0, quote) != 0) {
                std::printf("Invalid Column (%d)-- Skipping\n", i + 1);
                continue;
            }
            // Only valid definitions, each separated from the one before.
            if (!first)
                create += ", ";
            create += definition;
            first = false;
        }
        if (first) {
            // Every column was skipped: "( )" is refused by any DBMS, and
            // with dropExisting that refusal would cost an existing table.
            std::printf("Can;t Create Table: No Column Data\n");
            return -1;
        }
        // The DEFPRIMKEY identity column is added only for a DB2 destination, when the source has
        // no keys and createDefKey is set; the key added later tests the same three conditions.
        const bool db2 = sqlinternal::startsWithNoCase(record.dbmsName(), "DB2");
        if (keys.empty() && createDefKey && db2) {
            if (verbose)
                std::printf("Warning: Creating Default Primary Key for DB2 Database\n");
            create += ", DEFPRIMKEY INTEGER NOT NULL GENERATED ALWAYS AS IDENTITY (START WITH 1, INCREMENT BY 1) ) ";
        } else {
            create += " );";
        }
        if (verbose)
            std::printf("Create SQL stmt = %s\n", create.c_str());
        try {
            record.open(full, create);
            record.close();
        } catch (SQLexception* refused) {
            // Drop only a table that is there: a create refused for another
            // reason must not cost the destination its rows.
            if (!dropExisting || !tableExists(dstDsn, full)) {
                logError(ZV_HERE, "Unable to Convert Table\n%s", refused->getMessage().c_str());
                delete refused;
                record.close();
                return -1;
            }
            // The refusal text is kept before its exception is deleted, because SaysTableExists
            // may still need it below.
            const std::string firstRefusal = refused->getMessage();
            delete refused;
            record.close();
            // The drop must never outlive a create that fails again: where
            // schema changes are transactional both run in one transaction
            // that a failed create rolls back; elsewhere the table is
            // dropped only when the refusal was that it already exists.
            const bool undoable = record.ddlInTransactions();
            if (!undoable && !SaysTableExists(firstRefusal)) {
                logError(ZV_HERE, "Unable to Convert Table\n%s", firstRefusal.c_str());
                return -1;
            }
            std::printf("Warning: Deleting Already Existing Table\n");
            const std::string drop = "drop table " + target + "  ";
            // A transaction is opened only where schema changes are transactional, so a create
            // that fails after the drop can be rolled back.
            if (undoable)
                record.beginTransaction();
            try {
                if (verbose)
                    std::printf("Drop SQL stmt = %s\n", drop.c_str());
                record.open(full, drop);
                record.close();
                if (verbose)
                    std::printf("Create SQL stmt (part2) = %s\n", create.c_str());
                record.open(full, create);
                record.close();
            } catch (SQLexception* again) {
                record.close();
                // The rollback result only picks the message; the exception is thrown on to the
                // outer catch, which logs it, deletes it and returns -1.
                if (undoable) {
                    const bool restored = record.endTransaction(false);
                    std::printf(restored ? "Warning: Create Failed, Existing Table Kept\n"
                                         : "Error: Create Failed and the Drop Could Not Be Undone\n");
                }
                throw again;
            }
            // A failed commit becomes a new SQLexception, which the outer catch logs and deletes
            // like any other.
            if (undoable && !record.endTransaction(true))
                throw new SQLexception("Unable to commit the new table structure");
        }

        // From here an exception still reaches the outer catch and gives -1, although the new
        // table has already been created.
        std::string alter = "alter table " + target + " ADD PRIMARY KEY ( ";
        auto addKeys = [&] {
            if (verbose)
                std::printf("SqlBuf for Keys = %s\n", alter.c_str());
            record.open(full, alter);
            record.close();
            if (verbose)
                std::printf("Keys Added Successfully\n");
        };
        if (keys.empty() && createDefKey && db2) {
            if (verbose)
                std::printf("Adding default primary key\n");
            alter += " DEFPRIMKEY )";
            addKeys();
        } else if (keys.empty() && createDefKey) {
            if (verbose)
                std::printf("Cannot create default primary key: Database is not DB2 (%s)\n", record.dbmsName().c_str());
            std::printf("Warning: No Primary Key Data\n");
        } else if (keys.empty()) {
            std::printf("Warning: No Primary Key Data\n");
        } else {
            for (std::size_t k = 0; k < keys.size(); ++k) {
                alter += SQLrecord::sqlName(normalizeColumnName(keys[k].ColumnName, record.flags.fixFieldNames != 0),
                                            quote);
                if (k + 1 < keys.size())
                    alter += ", ";
            }
            alter += " );";
            addKeys();
        }

        // Reopening with a select that returns no rows fills dup's connection facts from the new
        // table; dup.init then reads its columns and keys through a record of its own.
        record.open(full, "select * from " + target + " where 1=0");
        if (verbose)
            std::printf("Success open Dup DB with 1=0\n");
        record.setTableName(full);
        dup.loadFromRecord(record);
        if (verbose)
            std::printf("Success load Table Data\n");
        // A failed read-back still leaves the created table in place; only the result tells the
        // caller to stop.
        if (dup.init(dstDsn, full) == -1) {
            if (verbose)
                std::printf("Error Initializing Duplicate Table\n");
            record.close();
            return -1;
        }
        record.close();
    } catch (SQLexception* e) {
        logError(ZV_HERE, "Unable to Convert Table\n%s", e->getMessage().c_str());
        delete e;
        return -1;
    }
    return 0;
}

// The steps run in order, and each failure prints a message and flushes stdout before returning,
// so nothing is copied after a failed step.
void convertTable(const std::string& srcDsn, const std::string& table, const std::string& dstDsn,
                  bool charToVarchar, bool createDefKey, bool validate, bool dropExisting, bool verbose)
{
    if (verbose)
        std::printf("tablename=%s\n", table.c_str());
    TableData source;
    if (source.init(srcDsn, table) == -1) {
        std::printf("Error Inittializing Input Table\n");
        std::fflush(stdout);
        return;
    }
    if (verbose)
        source.dump();
    TableData dup;
    if (source.createDuplicate(dup, dstDsn, charToVarchar, createDefKey, dropExisting, verbose) == -1) {
        std::printf("Error Creating Duplicate Table Structure\n");
        std::fflush(stdout);
        return;
    }
    if (verbose)
        dup.dump();
    // The schema check runs after createDuplicate, so when it stops here the destination table has
    // been created but no rows have been copied.
    for (const TableData* t : {&source, &dup}) {
        if (sqlinternal::startsWithNoCase(t->DBMS, "DB2") && t->Schema.empty()) {
            std::printf("convertTable: Error. DB2 Database (%s) must have schema name. \n", t->Dsn.c_str());
            std::printf("\tAdd/Mod %s\n", sqlDirectoryPath().c_str());
            std::fflush(stdout);
            return;
        }
    }
    std::printf("%s\n", ("Duplicating " + source.DBMS + ":" + source.TableN + " " + "and Copying to " + dup.DBMS + ":" +
                         dup.TableN + " ")
                            .c_str());
    std::fflush(stdout);
    // The source table is named as given; the destination is named by dup.TableN, the name read
    // back from the created table.
    CopyTable(srcDsn, table, dstDsn, dup.TableN, validate, verbose);
}
