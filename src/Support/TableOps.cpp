// Ready-made statements on tables games, quiz, bldgroom and statitems.
//
// Most operations open their own bracket, so a caller's bracket makes them
// part of its transaction.  Every value is a bound parameter; the log shows
// the statement with its values filled in.
#include "Database.h"

#include <cstdlib>

#include <sqlite3.h>

#include "BldgInfo.h"
#include "Config.h"
#include "LogFile.h"
#include "Prompt.h"
#include "Secrets.h"
#include "StatInfo.h"

namespace {

// What GameRowCallback and HighestTdrriRowCallback found.  A text keeps the
// value of the previous row that had the column when a row lacks it.
struct GameRow {
    // -1 means no row was seen. The callbacks overwrite it with a row's tdrri, and
    // SelectNewestGameOfKey starts it at 0 instead.
    int found = -1;
    std::string tournament, division, room, round, ignore, key4server;
};

// Copies the known columns, matched by name ignoring case, into the row, and a null value becomes
// an empty text. With several rows the last one wins: rows with tdrri 4 then 7 leave found at 7. A
// tdrri that is not a number reads as 0 through atoi.
int GameRowCallback(void* context, int columns, char** values, char** names)
{
    GameRow& row = *static_cast<GameRow*>(context);
    for (int i = 0; i < columns; ++i) {
        if (!names[i])
            continue;
        const char* v = values[i] ? values[i] : "";
        if (strcasecmp(names[i], "tdrri") == 0)
            row.found = atoi(v);
        else if (strcasecmp(names[i], "tournament") == 0)
            row.tournament = v;
        else if (strcasecmp(names[i], "division") == 0)
            row.division = v;
        else if (strcasecmp(names[i], "room") == 0)
            row.room = v;
        else if (strcasecmp(names[i], "round") == 0)
            row.round = v;
        else if (strcasecmp(names[i], "ignore") == 0)
            row.ignore = v;
        else if (strcasecmp(names[i], "key4server") == 0)
            row.key4server = v;
    }
    return 0;
}

// Keeps the largest tdrri over all rows, so row order does not matter: rows 3, 9, 5 leave 9. A row
// whose tdrri is missing or null counts as 0, which lifts a starting -1 to 0.
int HighestTdrriRowCallback(void* context, int columns, char** values, char** names)
{
    GameRow& row = *static_cast<GameRow*>(context);
    const char* v = RowValue(columns, values, names, "tdrri");
    int tdrri = v ? atoi(v) : 0;
    if (tdrri > row.found)
        row.found = tdrri;
    return 0;
}

// Rebuilds the building registry. The first row of a building creates its record, and later rows
// reuse it through Find.
int BldgRoomRowCallback(void*, int columns, char** values, char** names)
{
    const char* b = RowValue(columns, values, names, "bldg");
    const char* r = RowValue(columns, values, names, "room");
    wxString building = fromNarrow(b ? b : "");
    wxString room = fromNarrow(r ? r : "");
    BldgInfo* info = BldgInfo::Find(building);
    if (!info) {
        info = new BldgInfo(building);
        BldgInfo::Add(info);
    }
    // An empty room, or one equal to the building's name ignoring case, stands for the building
    // itself and is not added as a room. DeleteBldgRoom applies the same test.
    if (!room.empty() && room.CmpNoCase(building) != 0)
        info->AddRoom(room);
    return 0;
}

// The first row naming a statistic creates its record, and later rows reuse it.
int StatItemRowCallback(void*, int columns, char** values, char** names)
{
    const char* n = RowValue(columns, values, names, "statname");
    const char* t = RowValue(columns, values, names, "tdrri");
    wxString name = fromNarrow(n ? n : "");
    int tdrri = t ? atoi(t) : 0;
    StatInfo* stat = StatInfo::Find(name);
    if (!stat) {
        stat = new StatInfo(name);
        StatInfo::Add(stat);
    }
    // Only a tdrri above 1 is attached as a quiz. Rows with 0 or 1, including a missing value,
    // only make sure the statistic exists.
    if (tdrri > 1)
        stat->AddQuiz(tdrri);
    return 0;
}

// Logs the statement, and the database's error text on a second line when there is one. Both pass
// through EscapeLogText.
void LogFailure(const char* prefix, const std::string& statement, const std::string& err)
{
    if (!err.empty())
        logError(ZV_HERE, "%s %s\n%s", prefix, EscapeLogText(statement).c_str(), EscapeLogText(err).c_str());
    else
        logError(ZV_HERE, "%s %s", prefix, EscapeLogText(statement).c_str());
}

// A bracket operation that runs one statement without rows.
bool RunInBracket(const char* openFailure, const char* prefix, const char* sql, const std::vector<SqlValue>& values)
{
    if (!OpenDatabase(__FILE__, __LINE__)) {
        logError(ZV_HERE, "%s", openFailure);
        return false;
    }
    std::string err;
    int rc = ExecSql(nullptr, sql, values, UnexpectedRowCallback, nullptr, &err);
    if (rc != SQLITE_OK)
        LogFailure(prefix, ExpandSqlForLog(sql, values), err);
    // The outermost close commits: a write it could not commit is lost.
    const bool committed = CloseDatabase(__FILE__, __LINE__);
    // False when either the statement or its commit failed. A failed close is not logged here.
    return rc == SQLITE_OK && committed;
}

// The loads that fill a registry from a table.
bool LoadInBracket(const char* sql, SqlRowCallback callback, const char* prefix)
{
    if (!OpenDatabase(__FILE__, __LINE__)) {
        logError(ZV_HERE, "Failed to open database");
        return false;
    }
    std::string err;
    int rc = ExecSql(nullptr, sql, {}, callback, nullptr, &err);
    // No values are bound, so the plain sql is what gets logged.
    if (rc != SQLITE_OK)
        LogFailure(prefix, sql, err);
    // The close's result is not checked, so only the statement's outcome decides the return value.
    CloseDatabase(__FILE__, __LINE__);
    return rc == SQLITE_OK;
}

// The renames.  The operator hears of a failure only after the bracket is
// closed: a box held open under it would stall every other writer.
bool RenameInBracket(const char* sql, const std::vector<SqlValue>& values, const char* withText,
                     const char* withoutText, const char* caption, RenameFailure* failure)
{
    if (!OpenDatabase(__FILE__, __LINE__)) {
        logError(ZV_HERE, "Failed to open database");
        return false;
    }
    std::string err;
    int rc = ExecSql(nullptr, sql, values, UnexpectedRowCallback, nullptr, &err);
    if (rc != SQLITE_OK)
        LogFailure("Unable to update db", ExpandSqlForLog(sql, values), err);
    const bool committed = CloseDatabase(__FILE__, __LINE__);
    // The message is built after the close. A non-empty err selects withText, whose %s receives
    // err, and otherwise withoutText is used.
    if (rc != SQLITE_OK) {
        RenameFailure told;
        told.message = err.empty() ? wxString(withoutText) : wxString::Format(withText, fromNarrow(err));
        told.caption = caption;
        // With a failure slot, the caller gets the text to show later; without one, it is shown
        // here, now that the bracket is closed.
        if (failure)
            *failure = told;
        else
            ThePrompt().Message(told.message, told.caption, wxOK | wxICON_ERROR | wxCENTRE);
    }
    // A failed commit after a good statement returns false without any message to the operator.
    return rc == SQLITE_OK && committed;
}

} // namespace

// ---- Games -------------------------------------------------------------------

bool SelectGameByTdrri(const wxString& path, int tdrri, wxString& tournament, wxString& division,
                       wxString& room, wxString& round, wxString& ignore, wxString& key4server,
                       wxString& errorText)
{
    // Cleared first, so after a false return an empty errorText means no game has that tdrri,
    // while a filled one means the database could not be read.
    errorText.clear();
    if (!OpenDatabase(__FILE__, __LINE__)) {
        logError(ZV_HERE, "Failed to opend database");
        errorText = "Failed to opend database";
        return false;
    }
    // select * lets GameRowCallback pick the columns by name, whatever their order in the table.
    const char* sql = "select * from games where tdrri = ?";
    std::vector<SqlValue> values{SqlInt(tdrri)};
    GameRow row;
    std::string err;
    if (ExecSql(nullptr, sql, values, GameRowCallback, &row, &err) != SQLITE_OK) {
        LogFailure("Unable to read db", ExpandSqlForLog(sql, values), err);
        errorText = fromNarrow(err);
        // Every return path closes what it opened, so the bracket's open count stays balanced and
        // the outermost close still commits.
        CloseDatabase(__FILE__, __LINE__);
        return false;
    }
    CloseDatabase(__FILE__, __LINE__);
    // No matching row: false with errorText left empty.
    if (row.found == -1)
        return false;
    tournament = fromNarrow(row.tournament);
    division = fromNarrow(row.division);
    room = fromNarrow(row.room);
    round = fromNarrow(row.round);
    ignore = fromNarrow(row.ignore);
    key4server = fromNarrow(row.key4server);
    return true;
}

// For callers that only need to know whether the game was found.
bool SelectGameByTdrri(const wxString& path, int tdrri, wxString& tournament, wxString& division,
                       wxString& room, wxString& round, wxString& ignore, wxString& key4server)
{
    wxString errorText;
    return SelectGameByTdrri(path, tdrri, tournament, division, room, round, ignore, key4server, errorText);
}

int SelectGameTdrri(const wxString& path, const wxString& tournament, const wxString& division,
                    const wxString& room, const wxString& round, bool* failed)
{
    // Set to failure up front so that every early return reports it; only a finished query clears
    // it.
    if (failed)
        *failed = true;
    if (!OpenDatabase(__FILE__, __LINE__)) {
        logError(ZV_HERE, "Failed to opend database");
        return -1;
    }
    const char* sql = "select * from games where tournament=? and division=? and room=? and round=?";
    std::vector<SqlValue> values{tournament, division, room, round};
    GameRow row;
    std::string err;
    if (ExecSql(nullptr, sql, values, GameRowCallback, &row, &err) != SQLITE_OK) {
        // The names come from stations and browsers: escaped, so they stay
        // on one log line.
        LogFailure("Unable to read db", EscapeLogText(ExpandSqlForLog(sql, values)), err);
        CloseDatabase(__FILE__, __LINE__);
        return -1;
    }
    CloseDatabase(__FILE__, __LINE__);
    if (failed)
        *failed = false;
    // -1 both when no game matches and after an error; failed tells the two apart.
    return row.found;
}

int SelectHighestTdrri(const wxString& path, bool* failed)
{
    if (failed)
        *failed = true;
    if (!OpenDatabase(__FILE__, __LINE__)) {
        logError(ZV_HERE, "Unable to open db %s", GetDatabasePath().utf8_string().c_str());
        return -1;
    }
    // The callback takes the maximum itself, so the result holds whatever order the rows come in.
    const char* sql = "select * from games order by tdrri desc";
    GameRow row;
    std::string err;
    if (ExecSql(nullptr, sql, {}, HighestTdrriRowCallback, &row, &err) != SQLITE_OK) {
        LogFailure("Unable to read db", sql, err);
        CloseDatabase(__FILE__, __LINE__);
        return -1;
    }
    CloseDatabase(__FILE__, __LINE__);
    if (failed)
        *failed = false;
    // An empty games table gives -1 with failed set to false.
    return row.found;
}

// Returns 0 for an empty key or when no game has the key, -1 when the database cannot be opened or
// read, and otherwise the largest tdrri among games with that key.
int SelectNewestGameOfKey(const wxString&, const wxString& key4server)
{
    if (key4server.empty())
        return 0;
    if (!OpenDatabase(__FILE__, __LINE__)) {
        logError(ZV_HERE, "Unable to open db %s", GetDatabasePath().utf8_string().c_str());
        return -1;
    }
    const char* sql = "select tdrri from games where key4server = ?";
    GameRow row;
    // Starting at 0 makes "no match" return 0, distinct from the -1 of an error.
    row.found = 0;
    std::string err;
    if (ExecSql(nullptr, sql, {key4server}, HighestTdrriRowCallback, &row, &err) != SQLITE_OK) {
        LogFailure("Unable to read db", sql, err);
        CloseDatabase(__FILE__, __LINE__);
        return -1;
    }
    CloseDatabase(__FILE__, __LINE__);
    return row.found;
}

bool InsertGame(const wxString& path, int tdrri, const wxString& tournament, const wxString& division,
                const wxString& room, const wxString& round, const wxString& ignore,
                const wxString& key4server, wxString& errorText)
{
    errorText.clear();
    if (!OpenDatabase(__FILE__, __LINE__)) {
        logError(ZV_HERE, "Failed to opend database");
        errorText = "Failed to opend database";
        return false;
    }
    const char* sql = "insert into games (tournament,division,room,round,tdrri,ignore,key4server) "
                      "values(?,?,?,?,?,?,?)";
    // key4server must stay the last value, because the masking below replaces shown.back().
    std::vector<SqlValue> values{tournament, division, room, round, SqlInt(tdrri), ignore, key4server};
    // key4server is the room's key: the logged statement shows it masked.
    std::vector<SqlValue> shown = values;
    shown.back() = MaskSecrets(toNarrow(key4server), SecretText::Value);
    // Expanded and escaped once, then reused by both the info log and the error logs.
    std::string statement = EscapeLogText(ExpandSqlForLog(sql, shown));
    logInfo(ZV_HERE, "Inserting into gamedata\n%s", statement.c_str());
    std::string err;
    int rc = ExecSql(nullptr, sql, values, UnexpectedRowCallback, nullptr, &err);
    if (rc != SQLITE_OK) {
        if (!err.empty())
            logError(ZV_HERE, "Unable to write db %s %s\n%s", err.c_str(), statement.c_str(),
                     err.c_str());
        else
            logError(ZV_HERE, "Unable to write db %s", statement.c_str());
        errorText = fromNarrow(err);
    }
    // A commit failure after a successful statement gets its own text. When the statement already
    // failed, errorText keeps the database's error, which may be empty.
    if (!CloseDatabase(__FILE__, __LINE__) && rc == SQLITE_OK) {
        errorText = "Unable to commit the new game";
        return false;
    }
    return rc == SQLITE_OK;
}

bool InsertGame(const wxString& path, int tdrri, const wxString& tournament, const wxString& division,
                const wxString& room, const wxString& round, const wxString& ignore,
                const wxString& key4server)
{
    wxString errorText;
    return InsertGame(path, tdrri, tournament, division, room, round, ignore, key4server, errorText);
}

// Uses a PrivateDatabase opened from path rather than the OpenDatabase bracket. It returns
// nothing, and a failure is only logged.
void DeleteGame(const wxString& path, int tdrri)
{
    PrivateDatabase db(path);
    if (!db.ok())
        return;
    const char* sql = "delete from games where tdrri = ?";
    std::vector<SqlValue> values{SqlInt(tdrri)};
    std::string err;
    if (ExecSql(db.get(), sql, values, UnexpectedRowCallback, nullptr, &err) != SQLITE_OK)
        LogFailure("Unable to read db", ExpandSqlForLog(sql, values), err);
}

// ---- Quiz rows -----------------------------------------------------------------

bool StoreQuizEvent(const wxString& path, int tdrri, int question, int eventNumber, const wxString& name,
                    int team, int quizzer, const wxString& eventCode, const wxString& parm1,
                    const wxString& parm2, const wxString& timestamp, RenameFailure* failure,
                    const wxString& digest)
{
    // The texts in their stored (narrow) form once, not copied as wide texts
    // and converted again when bound: an import stores every row through here.
    static const std::string insertSql = "insert into quiz values(?,?,?,?,?,?,?,?,?,?,?)";
    // The eleven values follow the quiz table's column order, since the insert names no columns.
    std::vector<SqlValue> insertValues{SqlInt(tdrri),        SqlInt(question),  SqlInt(eventNumber),
                                       toNarrow(name),       SqlInt(team),      SqlInt(quizzer),
                                       toNarrow(eventCode),  toNarrow(parm1),   toNarrow(parm2),
                                       toNarrow(timestamp),  toNarrow(digest)};
    std::string err;
    // Unlike the other operations, this one opens no bracket of its own; it runs on the connection
    // of the bracket its caller holds.
    if (ExecSql(nullptr, insertSql, insertValues, UnexpectedRowCallback, nullptr, &err) == SQLITE_OK)
        return true;

    // Built only on failure, so the successful path of an import does no formatting.
    std::string statement = EscapeLogText(ExpandSqlForLog(insertSql, insertValues));
    wxString message;
    if (!err.empty()) {
        logInfo(ZV_HERE, "Unable to write db %s\n%s", statement.c_str(), err.c_str());
        message = wxString::Format("Error while writing database.\n%s", fromNarrow(err));
    } else {
        logError(ZV_HERE, "Unable to write db %s", statement.c_str());
        message = "Error while writing database.";
    }
    // failure is filled with the insert's message before the update is tried.
    if (failure)
        *failure = {message, "Writing Scoring Event to Disk"};

    // The same game, question and event number: the row is rewritten only
    // when it carries the same digest.
    const char* updateSql = "update quiz set name=?,team=?,quizzer=?,event=?,parm1=?,parm2=?,ts=? "
                            "where tdrri=? and question=? and eventnum=? and md5digest=?";
    std::vector<SqlValue> updateValues{name, SqlInt(team), SqlInt(quizzer), eventCode, parm1, parm2, timestamp,
                                       SqlInt(tdrri), SqlInt(question), SqlInt(eventNumber), digest};
    // Also succeeds when no stored row has that digest, since an update that matches no row is not
    // an error.
    if (ExecSql(nullptr, updateSql, updateValues, UnexpectedRowCallback, nullptr, &err) == SQLITE_OK)
        return true;

    statement = EscapeLogText(ExpandSqlForLog(updateSql, updateValues));
    if (!err.empty()) {
        logError(ZV_HERE, "Unable to update db %s\n%s", statement.c_str(), err.c_str());
        message = wxString::Format("Error while update database.\n%s", fromNarrow(err));
    } else {
        logError(ZV_HERE, "Unable to update db %s", statement.c_str());
        message = "Error while update database.";
    }
    if (failure)
        *failure = {message, "Writing Scoring Event to Disk"};
    return false;
}

void DeleteQuizEvents(const wxString& path, int tdrri)
{
    // Like DeleteGame, this works on its own connection opened from path, and a failure is only
    // logged.
    PrivateDatabase db(path);
    if (!db.ok())
        return;
    const char* sql = "delete from quiz where tdrri = ?";
    std::vector<SqlValue> values{SqlInt(tdrri)};
    std::string err;
    if (ExecSql(db.get(), sql, values, UnexpectedRowCallback, nullptr, &err) != SQLITE_OK) {
        std::string statement = ExpandSqlForLog(sql, values);
        if (!err.empty())
            logError(ZV_HERE, "Unable to delete a quiz data from db %s\n%s", statement.c_str(),
                     err.c_str());
        else
            logError(ZV_HERE, "Unable to delete quiz data from db %s", statement.c_str());
    }
}

bool RenameQuizzerInQuizzes(int tdrri, int team, const wxString& oldName, const wxString& newName,
                            RenameFailure* failure)
{
    // Renames a quizzer only in that team's rows of the game. 'TN' rows hold team names and are
    // left to RenameTeamInQuizzes.
    return RenameInBracket("update quiz set name=? where name=? and event<>'TN' and team=? and tdrri=?",
                           {newName, oldName, SqlInt(team), SqlInt(tdrri)}, "Error while update quizzer name.\n%s",
                           "Error while updating quizzer name.", "Updating Quizzer names", failure);
}

bool RenameTeamInQuizzes(int tdrri, const wxString& oldName, const wxString& newName, RenameFailure* failure)
{
    // Changes only the game's 'TN' rows, whatever their team.
    return RenameInBracket("update quiz set name=? where name=? and event='TN' and tdrri=?",
                           {newName, oldName, SqlInt(tdrri)}, "Error while update team names.\n%s",
                           "Error while updating team names.", "Updating team names", failure);
}

// ---- Buildings and rooms, statistics definitions ---------------------------

bool InsertBldgRoom(const wxString& building, const wxString& room)
{
    return RunInBracket("Failed to opend database", "Unable to write db", "insert into bldgroom values(?,?)",
                        {building, room});
}

bool DeleteBldgRoom(const wxString& building, const wxString& room)
{
    // A room equal to the building's name ignoring case stands for the building, so every row of
    // the building goes: ("Main", "MAIN") deletes all of Main's rooms.
    if (room.CmpNoCase(building) != 0)
        return RunInBracket("Failed to open database", "Unable to write db",
                            "delete from bldgroom where bldg=? and room=?", {building, room});
    return RunInBracket("Failed to open database", "Unable to write db", "delete from bldgroom where bldg=?",
                        {building});
}

bool LoadBldgRooms()
{
    // Ordered by building and then room, so each building's rooms are added in sorted order.
    return LoadInBracket("select * from bldgroom order by bldg,room", BldgRoomRowCallback,
                         "Unable to select bldg/room from db");
}

bool InsertStatItem(const wxString& statName, int tdrri)
{
    return RunInBracket("Failed to opend database", "Unable to write db", "insert into statitems values(?,?)",
                        {statName, SqlInt(tdrri)});
}

bool DeleteStatItem(const wxString& statName, int tdrri)
{
    // A negative tdrri removes the statistic from every quiz; 0 and up removes only that one name
    // and tdrri pair.
    if (tdrri < 0)
        return RunInBracket("Failed to open database", "Unable to write db",
                            "delete from statitems where statname=?", {statName});
    return RunInBracket("Failed to open database", "Unable to write db",
                        "delete from statitems where statname=? and tdrri=?", {statName, SqlInt(tdrri)});
}

bool LoadStatItems()
{
    return LoadInBracket("select * from statitems", StatItemRowCallback, "Unable to select stat items from db");
}
