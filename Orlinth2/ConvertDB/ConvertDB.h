// The table structure converter: reads one table's columns and primary
// key from an ODBC data source, creates a table of the same structure on
// another data source, copies the rows across and compares structures.
// Progress and verdicts go to standard output; failures are logged.
//
// No conversion destroys a table: with dropExisting an existing destination
// table is dropped only when its create was refused because the table is
// there, and a statement the library refuses to build never reaches it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "SQLrecord.h"

class KeyData
{
public:
    std::string TableCatalog;
    std::string TableSchema;
    std::string TableName;
    std::string ColumnName;
    short keySeq = 0;
    std::string keyName;

    bool compare(const KeyData& other, bool verbose) const;
    void dump() const;
};

class TableData
{
public:
    TableData();

    std::string DBMS;
    std::string Dsn;
    std::string Schema;
    std::string TableN;
    std::string User;
    std::string Pass;
    int requireupd = 0;
    int usegrave = 0;
    int noPosUpdate = 0;
    int noPosDelete = 0;
    int db2PosUpdate = 0;
    int db2PosDelete = 0;
    int fixFieldNames = 0;
    int maxCol = 0;
    std::vector<SQLcolumn> columns;
    std::vector<KeyData> keys;
    std::map<int, std::string> SqlText2Type;

    int init(const std::string& dsn, const std::string& table);
    int getPrimaryKeys(const std::string& table, const std::string& dsn);
    void loadFromRecord(SQLrecord& record);
    void dump() const;
    bool compare(const TableData& other, bool verbose) const;
    bool checkDefKey(const TableData& other, int& count, bool verbose) const;
    int createDuplicate(TableData& dup, const std::string& dstDsn, bool charToVarchar, bool createDefKey,
                        bool dropExisting, bool verbose);
    // Appends one column definition.  quote: the destination's identifier
    // quote for names that are not plain.  -1 for a type without text
    // (nothing appended); throws for a name that cannot be written safely.
    int columnDefinition(int i, std::string& statement, bool charToVarchar, bool verbose, bool stripSpaces,
                         const std::string& quote = "\"") const;
};

void convertTable(const std::string& srcDsn, const std::string& table, const std::string& dstDsn,
                  bool charToVarchar, bool createDefKey, bool validate, bool dropExisting, bool verbose);
int loadTableNames(const std::string& dsn, std::vector<std::string>& names);
