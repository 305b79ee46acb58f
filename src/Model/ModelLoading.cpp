/*
 * Turns stored game rows into model state in two steps: FetchRows and Fetch copy a statement's
 * rows into FetchedRows inside the database bracket, and ApplyRows and TakeIn later hand them to
 * the Load*Row callbacks once the bracket is closed. The callbacks set the model's game fields and
 * events, and append each row to the model's kept input text when it has one, in the same tagged
 * format that ReadInputText builds directly. A failed read ends either as a held notice box for a
 * non-private model or, for a private model, as a log line and a status-field text, with repeats
 * filtered by the process-wide ReadFailureMemo.
 */
#include "ModelLoading.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <wx/defs.h>

#include "Config.h"
#include "GenericModel.h"
#include "LogFile.h"
#include "Secrets.h"
#include "TournamentModel.h"

namespace model_loading {

const char* const kSelectGamesSql = "select * from games order by tdrri asc";
const char* const kSelectGameSql = "select * from games where tdrri=?";
const char* const kSelectQuizSql = "select * from quiz where tdrri = ? order by question asc,eventnum asc";

namespace {

// Every row that the live quiz model (the room window's quiz) reads is
// echoed column by column on standard output.  The private replays of
// audits, statistics, exports, pages and servlets read every stored game
// over and over, some on outside requests: echoed, they would fill the
// output and the disk behind it.
void EchoRow(const GenericModel* model, int columns, char** values, char** names)
{
    // Only the model that is theModel echoes; every other model returns here before anything is
    // printed.
    if (model != theModel)
        return;
    for (int i = 0; i < columns; ++i)
        std::printf("Column = %s, Value = %s\n", names[i] ? names[i] : "", values[i] ? values[i] : "(null)");
}

wxString Text(int columns, char** values, char** names, const char* name)
{
    const char* value = RowValue(columns, values, names, name);
    // A null from RowValue gives an empty wxString instead of a conversion of a null pointer.
    return value ? fromNarrow(value) : wxString();
}

int Number(int columns, char** values, char** names, const char* name)
{
    const char* value = RowValue(columns, values, names, name);
    // A null from RowValue gives 0, and atoi reads only a leading number, so "12abc" gives 12 and
    // "abc" gives 0.
    return value ? std::atoi(value) : 0;
}

int CaptureGameRow(void* context, int columns, char** values, char**)
{
    AppendRowText(*static_cast<std::string*>(context), 'G', columns, values);
    return 0;
}

int CaptureQuizRow(void* context, int columns, char** values, char**)
{
    AppendRowText(*static_cast<std::string*>(context), 'Q', columns, values);
    return 0;
}

}  // namespace

// Each value carries its length, so text holding ':' or 'V' cannot be confused with the framing;
// for example, tag 'G' with three columns "ab", NULL and "" appends "G3V2:abNV0:".
void AppendRowText(std::string& out, char tag, int columns, char** values)
{
    out += tag;
    out += std::to_string(columns);
    for (int i = 0; i < columns; ++i) {
        // A NULL cell is written as a bare 'N', which stays distinct from an empty text ("V0:").
        if (!values[i]) {
            out += 'N';
            continue;
        }
        const std::size_t length = std::strlen(values[i]);
        out += 'V';
        out += std::to_string(length);
        out += ':';
        out.append(values[i], length);
    }
}

bool ReadInputText(sqlite3* db, int tdrri, std::string& out)
{
    // The && skips the quiz read when the game read fails, and out keeps whatever was appended
    // before the failure.
    return ExecSql(db, kSelectGameSql, {SqlInt(tdrri)}, CaptureGameRow, &out) == 0
           && ExecSql(db, kSelectQuizSql, {SqlInt(tdrri)}, CaptureQuizRow, &out) == 0;
}

int LoadGamesRow(void* context, int columns, char** values, char** names)
{
    auto* model = static_cast<GenericModel*>(context);
    EchoRow(model, columns, values, names);
    const int tdrri = Number(columns, values, names, "tdrri");
    // The rows arrive in ascending tdrri, so each row above the current number overwrites the
    // fields: with tdrri 0 and rows 3, 5 and 7, the model ends on game 7's fields with tdrri 7.
    if (tdrri > model->GetTdrri()) {
        model->SetTournament(Text(columns, values, names, "tournament"));
        model->SetDivision(Text(columns, values, names, "division"));
        model->SetRoom(Text(columns, values, names, "room"));
        model->SetRound(Text(columns, values, names, "round"));
        model->SetTdrri(tdrri);
    }
    // lastTdrri only rises, so a value already above every stored game is kept.
    if (tdrri > model->GetLastTdrri())
        model->SetLastTdrri(tdrri);
    return 0;
}

int LoadGameRow(void* context, int columns, char** values, char** names)
{
    auto* model = static_cast<GenericModel*>(context);
    EchoRow(model, columns, values, names);
    // The row is kept exactly as read, before any field is taken from it, and the fields below are
    // then set whatever tdrri the model held.
    if (std::string* kept = model->KeptInputText())
        AppendRowText(*kept, 'G', columns, values);
    model->SetTournament(Text(columns, values, names, "tournament"));
    model->SetDivision(Text(columns, values, names, "division"));
    model->SetRoom(Text(columns, values, names, "room"));
    model->SetRound(Text(columns, values, names, "round"));
    model->SetTdrri(Number(columns, values, names, "tdrri"));
    return 0;
}

// Rows of question 0 or below are not part of the quiz and are skipped.
int LoadQuizEventRow(void* context, int columns, char** values, char** names)
{
    auto* model = static_cast<GenericModel*>(context);
    EchoRow(model, columns, values, names);
    // Appended before the question check, so the kept text also holds the rows that are skipped
    // below.
    if (std::string* kept = model->KeptInputText())
        AppendRowText(*kept, 'Q', columns, values);
    const int question = Number(columns, values, names, "question");
    if (question <= 0)
        return 0;
    // A missing or NULL ts is parsed as an empty text.
    const char* ts = RowValue(columns, values, names, "ts");
    model->AddStoredEvent(question, Number(columns, values, names, "eventnum"), Text(columns, values, names, "name"),
                          Number(columns, values, names, "team"), Number(columns, values, names, "quizzer"),
                          Text(columns, values, names, "event"), Text(columns, values, names, "parm1"),
                          Text(columns, values, names, "parm2"), GenericModel::ParseTimestamp(ts ? ts : ""),
                          Text(columns, values, names, "md5digest"));
    return 0;
}

void ReportPrivateReadFailure(int game, const char* sql, const std::vector<SqlValue>& values,
                              const std::string& errorText)
{
    const std::string reason = EscapeLogText(errorText);
    // Note returns false for a cause already logged for this game, so a repeated failure skips the
    // log; the memo is keyed on the raw error text, not on the escaped one.
    if (ReadFailureMemo::Process().Note(game, errorText)) {
        const std::string statement = EscapeLogText(ExpandSqlForLog(sql, values));
        // Game 0 stands for the read of the whole games table.
        const std::string what = game ? "Game " + std::to_string(game) : std::string("The games table");
        if (reason.empty())
            logError(ZV_HERE, "%s could not be read: Unable to read db %s", what.c_str(), statement.c_str());
        else
            logError(ZV_HERE, "%s could not be read: Unable to read db %s\n%s", what.c_str(), statement.c_str(),
                     reason.c_str());
    }
    // The status field is set on every failure, including the ones whose log line was skipped
    // above.
    TheTournamentStatus().SetStatusText(kReadFailureStatusField, ReadFailureStatusText(game, errorText));
}

wxString ReadFailureStatusText(int game, const std::string& errorText)
{
    // SQLite's words, found by their stable parts; the log has them whole.
    static const struct {
        const char* words;
        const char* shown;
    } causes[] = {
        {"locked", "locked"},          {"busy", "locked"},
        {"no such table", "no table"}, {"no such column", "no column"},
        {"malformed", "corrupt"},      {"not a database", "corrupt"},
        {"I/O error", "I/O error"},    {"disk is full", "disk full"},
        {"unable to open", "not open"},
    };
    // The first entry whose words occur in the text wins, with case counted: "database is locked"
    // for game 12 gives "Game 12: locked"; no match with game 0 gives "Games: not read".
    const char* shown = "not read";
    for (const auto& cause : causes)
        if (errorText.find(cause.words) != std::string::npos) {
            shown = cause.shown;
            break;
        }
    return (game ? wxString::Format("Game %d: ", game) : wxString("Games: ")) + shown;
}

void ReportReadError(GenericModel& model, int game, const char* sql, const std::vector<SqlValue>& values,
                     const std::string& errorText)
{
    // The failure is noted on the model before either kind of report.
    model.NoteReadFailure();
    if (model.IsPrivate()) {
        // Work the program does by itself: the log and the status field,
        // never a box, whatever the thread.
        ReportPrivateReadFailure(game, sql, values, errorText);
        return;
    }
    const std::string statement = EscapeLogText(ExpandSqlForLog(sql, values));
    const std::string reason = EscapeLogText(errorText);
    wxString text = "Error while reading database.";
    if (reason.empty()) {
        logError(ZV_HERE, "Unable to read db %s", statement.c_str());
    } else {
        logError(ZV_HERE, "Unable to read db %s\n%s", statement.c_str(), reason.c_str());
        // The log gets the escaped text, while the box gets SQLite's text unescaped.
        text += "\n" + wxString::FromUTF8(errorText.c_str());
    }
    // The box is held here, not shown.
    model.HoldNotice(text, "Lineup", wxOK | wxICON_ERROR | wxCENTRE);
}

void Fetch(sqlite3* db, StoredRead& read)
{
    // The rows are kept even when ok comes back false.
    read.ok = FetchRows(db, read.sql, read.values, read.rows, read.errorText);
}

bool TakeIn(const StoredRead& read, SqlRowCallback callback, GenericModel& model, int game)
{
    // The rows are handed over before a failure is reported, so the ones fetched before the error
    // still reach the model.
    ApplyRows(read.rows, callback, &model);
    if (!read.ok)
        ReportReadError(model, game, read.sql, read.values, read.errorText);
    return read.ok;
}

ReadFailureMemo::ReadFailureMemo(std::size_t capacity) : capacity_(capacity) {}

bool ReadFailureMemo::Note(int game, const std::string& cause)
{
    std::lock_guard<std::mutex> hold(lock_);
    auto found = causes_.find(game);
    if (found != causes_.end())
        for (const std::string& known : found->second)
            if (known == cause)
                return false;
    // A full memo still answers true without storing anything, so each new failure is logged every
    // time; size_ counts the causes of all games together.
    if (size_ >= capacity_)
        return true;
    causes_[game].push_back(cause);
    ++size_;
    return true;
}

void ReadFailureMemo::Forget(int game)
{
    std::lock_guard<std::mutex> hold(lock_);
    auto found = causes_.find(game);
    if (found == causes_.end())
        return;
    // size_ drops by this game's causes so that the capacity check stays exact.
    size_ -= found->second.size();
    causes_.erase(found);
}

void ReadFailureMemo::ForgetAll()
{
    std::lock_guard<std::mutex> hold(lock_);
    causes_.clear();
    size_ = 0;
}

ReadFailureMemo& ReadFailureMemo::Process()
{
    // Never destroyed: replays on other threads may still run while the
    // process ends.
    static ReadFailureMemo* memo = new ReadFailureMemo(kProcessCapacity);
    return *memo;
}

namespace {

int KeepFetchedRow(void* context, int columns, char** values, char** names)
{
    auto& out = *static_cast<FetchedRows*>(context);
    // The column count and names are fixed by the first row that reaches an empty out; later rows,
    // even from another read appended to the same out, use them.
    if (out.names.empty() && out.cells.empty()) {
        out.columns = columns;
        for (int i = 0; i < columns; ++i)
            out.names.emplace_back(names && names[i] ? names[i] : "");
    }
    // Every row of one statement has its column count.
    for (int i = 0; i < out.columns; ++i) {
        // A shorter row is padded with NULL cells and a longer one is cut, so cells always grows
        // by exactly columns per row and nulls stays the same length as cells.
        const char* value = i < columns ? values[i] : nullptr;
        out.cells.emplace_back(value ? value : "");
        out.nulls.push_back(value ? 0 : 1);
    }
    return 0;
}

}  // namespace

bool FetchRows(sqlite3* db, const char* sql, const std::vector<SqlValue>& values, FetchedRows& out,
               std::string& errorText)
{
    return ExecSql(db, sql, values, KeepFetchedRow, &out, &errorText) == 0;
}

void ApplyRows(const FetchedRows& rows, SqlRowCallback callback, GenericModel* model)
{
    const std::size_t columns = static_cast<std::size_t>(rows.columns);
    // A read that gave no rows leaves columns at 0, and the callback is never called.
    if (columns == 0)
        return;
    std::vector<char*> names(columns), values(columns);
    for (std::size_t i = 0; i < columns; ++i)
        names[i] = const_cast<char*>(rows.names[i].c_str());
    // With 2 columns and 6 cells, rows start at 0, 2 and 4; trailing cells that do not fill a
    // whole row are not handed over.
    for (std::size_t first = 0; first + columns <= rows.cells.size(); first += columns) {
        for (std::size_t i = 0; i < columns; ++i)
            values[i] = rows.nulls[first + i] ? nullptr : const_cast<char*>(rows.cells[first + i].c_str());
        if (callback(model, rows.columns, values.data(), names.data()) != 0)
            return;
    }
}

}  // namespace model_loading
