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

// Runs a read on db (null: the shared connection); on failure logs it and
// shows the "Lineup" box.  True on success.
bool ReadRows(sqlite3* db, const char* sql, const std::vector<SqlValue>& values, SqlRowCallback callback,
              GenericModel* model);

}  // namespace model_loading
