// Quiz storage: one row of table quiz per score event and one row of table
// games per quiz.  Every value is a bound parameter, so names such as
// O'Brien are stored exactly as given.
#include <cstdio>
#include <ctime>

#include <wx/defs.h>

#include "CalendarTime.h"
#include "Config.h"
#include "Database.h"
#include "GenericModel.h"
#include "LogFile.h"
#include "Prompt.h"
#include "Secrets.h"
#include "ScoreTable.h"
#include "Utilities.h"

namespace {

const char* const kInsertQuizSql = "insert into quiz values(?,?,?,?,?,?,?,?,?,?,?)";
const char* const kUpdateQuizSql =
    "update quiz set name=?,team=?,quizzer=?,event=?,parm1=?,parm2=?,ts=?,md5digest=? "
    "where tdrri=? and question=? and eventnum=?";
const char* const kInsertGameSql =
    "insert into games (tournament,division,room,round,tdrri,ignore,key4server) values(?,?,?,?,?,?,?)";

// Shown only once the write's own bracket is closed: a box held open under
// the bracket would stall every other user of the file (the HTTP server,
// the job thread) for as long as it stays up.  A caller that holds a
// bracket of its own around the write keeps the box until it lets go (see
// the lineup's deferred notices).
void ShowDatabaseError(const char* what, const std::string& errorText)
{
    wxString text = wxString::Format("Error while %s database.", what);
    if (!errorText.empty())
        text += "\n" + wxString::FromUTF8(errorText.c_str());
    ThePrompt().Message(text, "Writing Scoring Event to Disk", wxOK | wxICON_ERROR | wxCENTRE);
}

void LogWriteFailure(const char* format, const std::string& statement, const std::string& errorText)
{
    if (errorText.empty())
        logError(ZV_HERE, "%s", (std::string(format) + " " + statement).c_str());
    else
        logError(ZV_HERE, "%s %s\n%s", format, statement.c_str(), errorText.c_str());
}

// Ends the bracket of a statement that ran.  The row only exists once the
// bracket's transaction is committed: a commit that fails (a reader keeps
// the file locked, the disk is full) rolls the row back, so the write has
// failed although its statement succeeded.  The database layer logs the
// commit's own error; here the statement is logged with it.
bool CommitWrite(const char* what, const std::string& statement)
{
    if (CloseDatabase(__FILE__, __LINE__)) {
        std::fflush(nullptr);
        return true;
    }
    LogWriteFailure(what, statement, std::string());
    return false;
}

}  // namespace

std::string GenericModel::FormatTimestamp(int64_t t)
{
    return timestampToString(static_cast<std::time_t>(t));
}

int64_t GenericModel::ParseTimestamp(const std::string& text)
{
    return StampLocalTime(text);
}

bool GenericModel::InsertQuizRow(int gameTdrri, const ScoreEvent& event, bool showErrors)
{
    const std::string ts = FormatTimestamp(event.GetTimestamp());
    if (!OpenDatabase(__FILE__, __LINE__)) {
        logError(ZV_HERE, "Unable to open db %s", toNarrow(GetDatabasePath()).c_str());
        return false;
    }
    const std::vector<SqlValue> values = {
        SqlInt(gameTdrri),         SqlInt(event.GetQuestion()), SqlInt(event.GetEventNumber()),
        event.GetName(),           SqlInt(event.GetTeam()),     SqlInt(event.GetQuizzer()),
        event.GetEventCode(),      event.GetParm1(),            event.GetParm2(),
        ts,                        event.GetDigest()};
    // The row's texts come from stations: escaped, so they stay on one log line.
    const std::string statement = EscapeLogText(ExpandSqlForLog(kInsertQuizSql, values));
    logInfo(ZV_HERE, "Write SQL: %s", statement.c_str());
    std::string errorText;
    const int rc = ExecSql(nullptr, kInsertQuizSql, values, UnexpectedRowCallback, nullptr, &errorText);
    if (rc == 0) {
        if (CommitWrite("Unable to write db", statement))
            return true;
        if (showErrors)
            ShowDatabaseError("writing", std::string());
        return false;
    }
    CloseDatabase(__FILE__, __LINE__);
    LogWriteFailure("Unable to write db", statement, errorText);
    // A locked database is normal while another writer holds it: no box.
    if (showErrors && !wxString::FromUTF8(errorText.c_str()).IsSameAs("database is locked", false))
        ShowDatabaseError("writing", errorText);
    return false;
}

bool GenericModel::UpdateQuizRow(int gameTdrri, ScoreEvent& event, bool showErrors)
{
    // The digest of the table in hand only describes this event when the
    // row belongs to the quiz in hand; a row of another game (a servlet
    // storing a room's event) keeps the digest it came with.
    if (gameTdrri == tdrri)
        event.SetDigest(scoreTable->ComputeDigest());
    if (UseServer())
        SendScoreEvent(event);
    const std::string ts = FormatTimestamp(event.GetTimestamp());
    if (!OpenDatabase(__FILE__, __LINE__)) {
        logError(ZV_HERE, "Unable to open db %s", toNarrow(GetDatabasePath()).c_str());
        return false;
    }
    const std::vector<SqlValue> values = {
        event.GetName(),  SqlInt(event.GetTeam()), SqlInt(event.GetQuizzer()), event.GetEventCode(),
        event.GetParm1(), event.GetParm2(),        ts,                          event.GetDigest(),
        SqlInt(gameTdrri), SqlInt(event.GetQuestion()), SqlInt(event.GetEventNumber())};
    // The row's texts come from stations: escaped, so they stay on one log line.
    const std::string statement = EscapeLogText(ExpandSqlForLog(kUpdateQuizSql, values));
    logInfo(ZV_HERE, "Update SQL: %s", statement.c_str());
    std::string errorText;
    const int rc = ExecSql(nullptr, kUpdateQuizSql, values, UnexpectedRowCallback, nullptr, &errorText);
    if (rc == 0) {
        if (CommitWrite("Unable to update db", statement))
            return true;
        if (showErrors)
            ShowDatabaseError("updating", std::string());
        return false;
    }
    CloseDatabase(__FILE__, __LINE__);
    LogWriteFailure("Unable to update db", statement, errorText);
    if (showErrors)
        ShowDatabaseError("updating", errorText);
    return false;
}

bool GenericModel::UpdateQuizRowFor(int gameTdrri, ScoreEvent& event) { return UpdateQuizRow(gameTdrri, event, true); }
bool GenericModel::UpdateEventRow(ScoreEvent& event) { return StoredInHand(UpdateQuizRow(tdrri, event, true), false); }
bool GenericModel::InsertEventRow(const ScoreEvent& event) { return StoredInHand(InsertQuizRow(tdrri, event, true), false); }

bool GenericModel::StoredInHand(bool stored, bool newGame)
{
    if (stored && serverMode && !privateModel)
        uploader->StoredOnServer(*this, newGame);
    return stored;
}
bool GenericModel::InsertQuizRowFor(int gameTdrri, const ScoreEvent& event)
{
    return InsertQuizRow(gameTdrri, event, true);
}

void GenericModel::InsertGameRow()
{
    if (!OpenDatabase(__FILE__, __LINE__)) {
        logError(ZV_HERE, "Unable to open db %s", toNarrow(GetDatabasePath()).c_str());
        return;
    }
    // A station's score event may have stored a game since this model read
    // the games: the number is checked again inside the bracket that
    // inserts, which the score event's insert shares.
    const int highest = SelectHighestTdrri(GetDatabasePath());
    if (highest >= tdrri) {
        tdrri = highest + 1;
        lastTdrri = tdrri;
    }
    const std::vector<SqlValue> values = {tournament, division, room, round, SqlInt(tdrri), ignoreText,
                                          key4Server};
    std::string errorText;
    const int rc = ExecSql(nullptr, kInsertGameSql, values, UnexpectedRowCallback, nullptr, &errorText);
    if (rc != 0) {
        CloseDatabase(__FILE__, __LINE__);
        LogWriteFailure("Unable to write db", ExpandSqlForLog(kInsertGameSql, values), errorText);
        std::fflush(nullptr);
        tdrri = -1;
        ShowDatabaseError("writing", errorText);
        return;
    }
    // A game row lost at the commit leaves no game for this number either.
    if (!CommitWrite("Unable to write db", ExpandSqlForLog(kInsertGameSql, values))) {
        ShowDatabaseError("writing", std::string());
        tdrri = -1;
        return;
    }
    StoredInHand(true, true);
}
