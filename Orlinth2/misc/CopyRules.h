// The per-column rules of CopyTable and compareTableData, on bound column
// records (buffer, indicator, C type, nullability), so they can be checked
// on columns a driver would never describe that way.
#pragma once

class SQLcolumn;

// Gives the destination the source value's indicator.  A NULL the
// destination column takes no NULL for becomes the default of its type
// (" ", 0, 1792-01-01) marked as a null-terminated text; warnings counts the
// not-null notes printed when verbose (20, then one closing line).
void passIndicator(int sourceInd, const SQLcolumn& dstDescription, SQLcolumn* dstBound, bool verbose, int& warnings);

// Compares one column of one record by the C type the source column is
// bound with; prints the "Found Invalid record" line and gives false on a
// mismatch.  A text NULL at the source against a value where the source
// takes NULLs (nullable 1) and the destination does not (0) is the copy's
// default and matches.
bool compareColumnValues(int record, const SQLcolumn& fromColumn, const SQLcolumn& toColumn, bool verbose,
                         int& nullWarnings);
