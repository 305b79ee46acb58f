// Reading stored games back: the row callbacks and the read helper that the
// two rule-set models share.  They differ only in the connection they read
// through.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>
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

// One read of a load: the statement, its values and what it gave, kept so
// that the rows are taken in, and a failure reported, once the bracket or
// private connection it ran on is closed.
struct StoredRead
{
    const char* sql;
    std::vector<SqlValue> values;
    FetchedRows rows;
    std::string errorText;
    bool ok = false;
};
// Runs read.sql on db (null: the shared connection), keeping its rows.
void Fetch(sqlite3* db, StoredRead& read);
// Hands the kept rows to callback, then reports a failed read for game
// (ReportReadError).  True when the read succeeded.  Never call it inside
// the bracket.
bool TakeIn(const StoredRead& read, SqlRowCallback callback, GenericModel& model, int game);

// The main window's status field that shows a replay's failed read.
constexpr int kReadFailureStatusField = 0;

// A failed read of game (0: the whole games table) by model.  The model
// notes it (GenericModel::TakeReadFailure).  A private replay model never
// asks anybody: the failure is logged once per game and cause (see
// ReadFailureMemo) and shown in the main window's status field.  The live
// model logs it and holds the "Lineup" box, which it shows once its
// operation is over (GenericModel::ShowHeldNotices).  Never call it inside
// the bracket.
void ReportReadError(GenericModel& model, int game, const char* sql, const std::vector<SqlValue>& values,
                     const std::string& errorText);

// A failed read of game (0: the whole games table) by work the program does
// by itself (a private replay, the ticker tape): logged once per game and
// cause, and shown in short in the main window's status field.  Any thread.
void ReportPrivateReadFailure(int game, const char* sql, const std::vector<SqlValue>& values,
                              const std::string& errorText);

// The status field's short text for such a failure ("Game 12: locked"),
// short enough for the field at the main window's default width.
wxString ReadFailureStatusText(int game, const std::string& errorText);

// The stored games whose read failed, each with the causes already logged.
// A game's audit, statistics, pages and ticker replay it again and again
// while the file stays unreadable; each cause is logged the first time, and
// again only after a read of the game succeeded (Forget).  The memo is
// bounded: once full, a new failure is logged but not remembered.  Safe
// from any thread.
class ReadFailureMemo
{
public:
    static constexpr std::size_t kProcessCapacity = 65536;

    explicit ReadFailureMemo(std::size_t capacity);
    ReadFailureMemo(const ReadFailureMemo&) = delete;
    ReadFailureMemo& operator=(const ReadFailureMemo&) = delete;

    // True when this cause of game was not yet noted: log it.
    bool Note(int game, const std::string& cause);
    // A read of game succeeded: its next failure is logged again.
    void Forget(int game);
    // Another tournament file was loaded: its games are other games.
    void ForgetAll();

    // The one memo of the process, shared by every replay model.
    static ReadFailureMemo& Process();

private:
    std::mutex lock_;
    const std::size_t capacity_;
    std::size_t size_ = 0;
    std::unordered_map<int, std::vector<std::string>> causes_;
};

}  // namespace model_loading
