// Quiz export (score events of a date range appended as quoted lines) and
// the name-list import (a names-and-schedule file installed as namelist.0).
#include "Database.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>

#include <sqlite3.h>

#include "CalendarTime.h"
#include "Config.h"
#include "LogFile.h"
#include "Prompt.h"
#include "Secrets.h"
#include "TextReading.h"
#include "Utilities.h"

namespace {

// One export at a time: the game being exported, the range and the stop flag.
struct ExportState {
    std::string file;
    std::string key4server, tournament, division, room, round;
    int64_t rangeStart = 0;
    int64_t rangeEnd = 0;
    bool stop = false;
    bool writeFailed = false;   // a line of the current game could not be written
    int written = 0;            // lines of the current game written
    std::string stopAt;         // where the current game stopped: question, event and stamp
    int count = 0;
    int cut = 0;                // games the range ended after some of their lines
};
std::recursive_mutex exportGuard;
ExportState exportState;

// The time of a quiz row's stamp when it can be read as a date and time:
// digits at the places of the year (0-3), month, day, hour, minute and
// second (two each from 5, 8, 11, 14 and 17), the places between them not
// digits, naming a time on the calendar; what follows the seconds is not
// read.  Anything else (empty, cut short, a year of another length, a 45th
// day) tells nothing of the row's day.
std::optional<int64_t> ExportStampTime(const std::string& stamp)
{
    struct Place { std::size_t at, length; };
    static constexpr Place kFields[6] = {{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}};
    const auto digit = [&stamp](std::size_t at) { return stamp[at] >= '0' && stamp[at] <= '9'; };
    int value[6] = {};
    for (int i = 0; i < 6; ++i) {
        const Place field = kFields[i];
        if (stamp.size() < field.at + field.length)
            return std::nullopt;
        if (i > 0 && digit(field.at - 1))
            return std::nullopt;
        for (std::size_t k = field.at; k < field.at + field.length; ++k) {
            if (!digit(k))
                return std::nullopt;
            value[i] = value[i] * 10 + (stamp[k] - '0');
        }
    }
    if (!IsCalendarTime(value[0], value[1], value[2], value[3], value[4]) || value[5] > 59)
        return std::nullopt;
    return ReadLocalTime(stamp);
}

int ExportQuizRowCallback(void*, int columns, char** values, char** names)
{
    ExportState& s = exportState;
    auto text = [&](const char* name) {
        const char* v = RowValue(columns, values, names, name);
        return std::string(v ? v : "");
    };
    auto number = [&](const char* name) { return atoi(text(name).c_str()); };

    // A stamp that cannot be read tells nothing of the row's day: the row
    // stays with its game, its stamp written as stored.
    const std::string stored = text("ts");
    const std::optional<int64_t> time = ExportStampTime(stored);
    if (s.stop || (time && (*time < s.rangeStart || *time > s.rangeEnd))) {
        // Rows come in question order, not time order: everything after the
        // first row outside the range is left out.
        if (!s.stop)
            s.stopAt = "question " + text("question") + ", event " + text("eventnum") + ", stamped " + stored;
        s.stop = true;
        return 0;
    }

    FILE* f = fopen(s.file.c_str(), "a+");
    if (!f) {
        logInfo(ZV_HERE, "Unable to open file %d %s", errno, s.file.c_str());
        // The game is not exported: stop reading its rows, so it is not
        // counted as copied (a read-only or missing volume).
        s.writeFailed = true;
        return 1;
    }
    const std::string stamp = time ? timestampToString(static_cast<std::time_t>(*time)) : stored;
    int written = fprintf(f, "'%s','%s','%s','%s','%s','%d','%d','%s',%d,%d,'%s','%s','%s','%s'\r\n",
            ExportLineField(s.key4server).c_str(), ExportLineField(s.tournament).c_str(),
            ExportLineField(s.division).c_str(), ExportLineField(s.room).c_str(), ExportLineField(s.round).c_str(),
            number("question"), number("eventnum"), ExportLineField(text("name")).c_str(), number("team"),
            number("quizzer"), ExportLineField(text("event")).c_str(), ExportLineField(text("parm1")).c_str(),
            ExportLineField(text("parm2")).c_str(), ExportLineField(stamp).c_str());
    if (fclose(f) != 0 || written < 0) {
        logError(ZV_HERE, "Unable to write to %s (Errno: %d).", s.file.c_str(), errno);
        s.writeFailed = true;
        return 1;
    }
    ++s.written;
    return 0;
}

// A game the range ended at its first row outside it: cut after the lines
// written before that row, or left out whole.
void LogGameOutsideRange(const ExportState& s)
{
    const std::string game = EscapeLogText(s.tournament + "," + s.division + "," + s.room + "," + s.round);
    const std::string where = EscapeLogText(s.stopAt);
    if (s.written > 0)
        logWarning(ZV_HERE, "Quiz export: game %s cut after %d events, at the first one outside the range (%s)",
                   game.c_str(), s.written, where.c_str());
    else
        logInfo(ZV_HERE, "Quiz export: game %s left out, its first event is outside the range (%s)", game.c_str(),
                where.c_str());
}

int ExportRange(const wxString& path, const wxString& file, int64_t from, int64_t end, bool progress)
{
    std::lock_guard<std::recursive_mutex> g(exportGuard);
    int highest = SelectHighestTdrri(path);
    exportState.rangeStart = from;
    exportState.rangeEnd = end;
    exportState.stop = false;
    exportState.count = 0;
    exportState.cut = 0;

    Prompt& prompt = ThePrompt();
    int maximum = highest < 0 ? 0 : highest;
    if (progress) {
        // Application-modal: the export state allows one export at a time,
        // so no command may start another while this one yields.
        prompt.ProgressStart("Exporting Quizzes", "Exporting Quizzes", maximum,
                             {.ownWindow = true, .applicationModal = true});
        prompt.ProgressUpdate(std::min(2, maximum), "Exporting Quizzes");
    }
    for (int n = 2; n <= highest; ++n) {
        if (progress && !prompt.ProgressUpdate(std::min(n, highest), "Exporting Quizzes"))
            break;
        wxString tournament, division, room, round, ignore, key4server;
        if (!SelectGameByTdrri(path, n, tournament, division, room, round, ignore, key4server))
            continue;
        exportState.key4server = toNarrow(key4server);
        exportState.tournament = toNarrow(tournament);
        exportState.division = toNarrow(division);
        exportState.room = toNarrow(room);
        exportState.round = toNarrow(round);
        exportState.stop = false;
        logInfo(ZV_HERE, "%s,%s,%s,%s", EscapeLogText(exportState.tournament).c_str(),
                EscapeLogText(exportState.division).c_str(), EscapeLogText(exportState.room).c_str(),
                EscapeLogText(exportState.round).c_str());
        if (ExportQuizEvents(path, file, n))
            ++exportState.count;
        else if (exportState.stop && !exportState.writeFailed) {
            LogGameOutsideRange(exportState);
            if (exportState.written > 0)
                ++exportState.cut;
        }
    }
    if (progress)
        prompt.ProgressEnd();
    return exportState.count;
}

} // namespace

// The quiz row's ts text ("YYYY-MM-DD-hh.mm.ss...") read as local time.
int64_t ReadLocalTime(const std::string& ts)
{
    return StampLocalTime(ts);
}

std::string ExportLineField(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c == '\r' || c == '\n' ? ' ' : c;
        if (c == '\'')
            out += '\'';
    }
    return out;
}

int ExportQuizzes(const wxString& path, const wxString& file, int64_t from, int64_t to, int* cut)
{
    std::lock_guard<std::recursive_mutex> g(exportGuard);
    const int count = ExportRange(path, file, from, to + 86400, true);
    if (cut)
        *cut = exportState.cut;
    return count;
}

int ExportQuizzesWithoutProgress(const wxString& path, const wxString& file, int64_t from, int64_t to)
{
    return ExportRange(path, file, from, to, false);
}

bool ExportQuizEvents(const wxString& path, const wxString& file, int tdrri)
{
    std::lock_guard<std::recursive_mutex> g(exportGuard);
    exportState.file = file.utf8_string();
    PrivateDatabase db(path);
    if (!db.ok())
        return false;
    const char* sql = "select * from quiz where tdrri = ? order by question,eventnum";
    std::vector<SqlValue> values{SqlInt(tdrri)};
    std::string err;
    exportState.writeFailed = false;
    exportState.written = 0;
    exportState.stopAt.clear();
    int rc = ExecSql(db.get(), sql, values, ExportQuizRowCallback, nullptr, &err);
    if (exportState.writeFailed)
        return false;
    if (rc != SQLITE_OK) {
        std::string statement = ExpandSqlForLog(sql, values);
        if (!err.empty())
            logError(ZV_HERE, "Unable to read db %s\n%s", statement.c_str(), err.c_str());
        else
            logError(ZV_HERE, "Unable to read db %s", statement.c_str());
        return false;
    }
    return !exportState.stop;
}

bool ImportNameList(const wxString& folder, const wxString& input)
{
    std::string inputPath = input.utf8_string();
    std::string newPath = (folder + "namelist.1").utf8_string();
    std::string currentPath = (folder + "namelist.0").utf8_string();

    FILE* in = fopen(inputPath.c_str(), "rb");
    if (!in) {
        logInfo(ZV_HERE, "Unable to open namelist input file %d\n%s", errno, inputPath.c_str());
        return false;
    }
    FILE* out = fopen(newPath.c_str(), "wb");
    if (!out) {
        logInfo(ZV_HERE, "Unable to open namelist output file %d\n%s", errno, newPath.c_str());
        fclose(in);
        return false;
    }
    // The copy is narrow text: the file is read as UTF-8 or Windows-1252,
    // decided over all of it first.
    char buffer[32765];
    TextReadingDecider decider;
    while (fgets(buffer, sizeof buffer, in))
        decider.Feed(buffer, strlen(buffer));
    rewind(in);
    NarrowLineReader reader(decider.Reading());
    int pieces = 0;
    while (fgets(buffer, sizeof buffer, in)) {
        ++pieces;
        const std::string narrow = reader.Narrow(buffer, strlen(buffer));
        if (fwrite(narrow.data(), 1, narrow.size(), out) != narrow.size()) {
            logError(ZV_HERE, "Unable to write namelist output file %d\n%s", errno,
                     newPath.c_str());
            fclose(in);
            fclose(out);
            return false;
        }
    }
    fclose(in);
    if (fclose(out) != 0) {
        logError(ZV_HERE, "Unable to write namelist output file %d\n%s", errno, newPath.c_str());
        return false;
    }
    if (pieces == 0) {
        logInfo(ZV_HERE, "Name file has no records.  It wasn't loaded.");
        return false;
    }
    logInfo(ZV_HERE, "Name file %s %s", inputPath.c_str(), reader.Note().c_str());
    // rename replaces namelist.0 in one step, so a reader never finds it
    // missing.
    if (rename(newPath.c_str(), currentPath.c_str()) != 0) {
        logInfo(ZV_HERE, "Unable to rename file Errno = %d\n%s\n%s", errno, newPath.c_str(),
                currentPath.c_str());
        return false;
    }
    return true;
}
