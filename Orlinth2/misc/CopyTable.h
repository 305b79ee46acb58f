// Copying one ODBC table into another of the same structure, and checking
// the result record by record.  Progress and verdicts go to standard
// output; failures are logged.
//
// selection: the caller's own SQL, appended to the source statement as
// given (for example " where points > 3"); never build it from outside
// input.
#pragma once

#include <string>

class SQLcolumn;

// A lower-case copy of name, without spaces when stripSpaces is set.
std::string normalizeColumnName(std::string name, bool stripSpaces);

// Writes the default of the column's SQL type into its buffer (" ", 0, 0.0
// or 1792-01-01 00:00:00); an integer buffer of 8 bytes gets a 64-bit 0.
void insertDefDataonNull(SQLcolumn& column);

// CopyTable results:
//    0  copied (and validated, when asked);
//   -1  a destination column that cannot be bound: a type outside the
//       binding table, or a source column the destination lacks;
//   -2  the copy ended with its "Copy: Failure" line;
//   -3  the copy succeeded and the validation failed.
int CopyTable(const std::string& srcDsn, const std::string& srcTable, const std::string& dstDsn,
              const std::string& dstTable);
int CopyTable(int pauseEvery, const std::string& srcDsn, const std::string& srcTable, const std::string& dstDsn,
              const std::string& dstTable);
int CopyTable(const std::string& srcDsn, const std::string& srcTable, const std::string& dstDsn,
              const std::string& dstTable, bool validate, bool verbose);
int CopyTable(const std::string& srcDsn, const std::string& srcTable, const std::string& dstDsn,
              const std::string& dstTable, const std::string& selection, bool validate, bool verbose);
int CopyTable(int pauseEvery, std::string srcDsn, std::string srcTable, std::string dstDsn, std::string dstTable,
              std::string selection, bool validate, bool verbose);

// True when structures, counts and every record match.
bool compareTableData(std::string srcDsn, std::string srcTable, std::string dstDsn, std::string dstTable,
                      std::string selection, bool verbose);
