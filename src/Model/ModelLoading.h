// Reading stored games back: the row callbacks and the read helper that the
// two rule-set models share.  They differ only in the connection they read
// through.
#pragma once

#include <string>
#include <vector>

#include "Database.h"

class GenericModel;

namespace model_loading {

extern const char* const kSelectGamesSql;     // every game, ascending tdrri
extern const char* const kSelectGameSql;      // one game by tdrri
extern const char* const kSelectQuizSql;      // one game's events in order

// SQLite row callbacks with the model as context.
int LoadGamesRow(void* model, int columns, char** values, char** names);
int LoadGameRow(void* model, int columns, char** values, char** names);
int LoadQuizEventRow(void* model, int columns, char** values, char** names);

// The exact text of the stored rows a replay reads: each row of the game's
// games row (tag 'G') and of its quiz rows in replay order (tag 'Q'), every
// column with its length, NULL told apart from an empty text.  A model whose
// input text is being kept (GenericModel::KeepInputText) has the rows it
// loads appended by the callbacks above.
void AppendRowText(std::string& out, char tag, int columns, char** values);
// Appends that text for game tdrri read on db, without logging or asking
// anything.  False when a read fails.
bool ReadInputText(sqlite3* db, int tdrri, std::string& out);

// Runs a read on db (null: the shared connection); on failure logs it and
// shows the "Lineup" box.  True on success.
bool ReadRows(sqlite3* db, const char* sql, const std::vector<SqlValue>& values, SqlRowCallback callback,
              GenericModel* model);

// The rows of a read, kept as SQLite gave them (NULL told apart from an
// empty text), to be handed to a row callback later: a read inside the
// database bracket copies its rows and leaves the bracket before they are
// taken in, so a writer waits for the read alone.
struct FetchedRows
{
    std::vector<std::string> names;             // of the first row's columns
    int columns = 0;
    std::vector<std::string> cells;             // row after row, columns cells each
    std::vector<unsigned char> nulls;           // 1 where a cell is NULL
};

// Runs a read on db (null: the shared connection) and appends its rows to
// out, logging and asking nothing.  False when the read fails, with SQLite's
// text in errorText (empty when it gave none); the rows read before the
// failure are kept.
bool FetchRows(sqlite3* db, const char* sql, const std::vector<SqlValue>& values, FetchedRows& out,
               std::string& errorText);
// Hands each kept row, in order, to callback with model as context, as the
// read would have; stops where the callback returns non-zero.
void ApplyRows(const FetchedRows& rows, SqlRowCallback callback, GenericModel* model);
// What ReadRows does when its read failed: logs the statement and SQLite's
// text, and shows the "Lineup" box.  Never call it inside the bracket.
void ReportReadError(const char* sql, const std::vector<SqlValue>& values, const std::string& errorText);

}  // namespace model_loading
