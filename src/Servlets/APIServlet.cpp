/*
 * Answers JSON queries over the stored games. doGet hands over to doPost, which refuses when the
 * network is switched off or a field holds a NUL, logs the request, and sends it to
 * WriteQuizEvents when all four names are given, or to WriteGamesList otherwise. Each writer
 * brackets its reads with an OpenDatabase/CloseDatabase pair and writes only once every read has
 * succeeded. Its false return makes doPost send the unreadable-file answer instead, so a partial
 * or empty list never stands in for a failed read.
 */
#include "APIServlet.h"

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "AppValues.h"
#include "Database.h"
#include "GenericModel.h"
#include "LogFile.h"
#include "Narrow.h"
#include "OfficialsWeb.h"
#include "Secrets.h"
#include "TextReading.h"
#include "TournamentModel.h"

namespace {

using Json = nlohmann::ordered_json;

// Stored (Windows-1252) text as the UTF-8 the answer carries.
std::string Utf8(const char* narrow) { return fromNarrow(narrow ? narrow : "").utf8_string(); }

// The output is compact, with no indent. The replace handler puts a replacement character in place
// of bytes that are not valid UTF-8 rather than throwing in the middle of an answer.
void WriteJson(PrintWriter& writer, const Json& json)
{
    writer.println(json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// An empty filter matches every name; otherwise the names must be equal, ignoring case.
bool Matches(const wxString& filter, const wxString& name) { return filter.empty() || filter.CmpNoCase(name) == 0; }

// A row callback for ExecSql. Its context is the JSON array being filled, and each row appends one
// object with keys in the fixed order shown. A missing column gives 0 for a number and "" for
// text. Returning 0 lets the read go on to the next row.
int QuizRowCallback(void* context, int columns, char** values, char** names)
{
    Json& events = *static_cast<Json*>(context);
    auto text = [&](const char* name) { return RowValue(columns, values, names, name); };
    auto number = [&](const char* name) {
        const char* v = text(name);
        return v ? std::atoi(v) : 0;
    };
    const char* ts = text("ts");
    Json event;
    event["question"] = number("question");
    event["eventnum"] = number("eventnum");
    event["name"] = Utf8(text("name"));
    event["team"] = number("team");
    event["quizzer"] = number("quizzer");
    event["event"] = Utf8(text("event"));
    event["parm1"] = Utf8(text("parm1"));
    event["parm2"] = Utf8(text("parm2"));
    event["ts"] = GenericModel::ParseTimestamp(ts ? ts : "");
    events.push_back(std::move(event));
    return 0;
}

} // namespace

void APIServlet::doPost(HttpServletRequest& request, HttpServletResponse& response)
{
    // While the network is off, every request gets 400 with no body, and the status screen is
    // asked to redraw.
    if (networkOff.load()) {
        response.setStatus(400);
        TheTournamentStatus().RequestScreenUpdate(2);
        return;
    }
    // "html/text" is what clients of this interface have always been sent;
    // the real type goes beside it.
    response.setHeader("html/text", "text/json");
    response.setHeader("Content-Type", "application/json; charset=utf-8");
    const std::string tournament = request.getParameter("tournament");
    const std::string division = request.getParameter("division");
    const std::string room = request.getParameter("room");
    const std::string round = request.getParameter("round");
    // A NUL would cut the name it stands in, and the answer would be for
    // another game than the one asked for.
    for (const std::string* field : {&tournament, &division, &room, &round}) {
        // Each of the four fields is checked before any of them is logged or decoded.
        if (field->find('\0') != std::string::npos) {
            logWarning(ZV_HERE, "API: a field holds a NUL; refused");
            response.setStatus(400);
            return;
        }
    }
    logInfo(ZV_HERE, "API: tournament=%s, division=%s, room=%s, round=%s", EscapeLogText(tournament).c_str(),
            EscapeLogText(division).c_str(), EscapeLogText(room).c_str(), EscapeLogText(round).c_str());
    PrintWriter& writer = response.getWriter();
    // All four names together pick a single game. Any empty one turns the request into a filtered
    // list, where the non-empty names still filter.
    const bool read =
        !tournament.empty() && !division.empty() && !room.empty() && !round.empty()
            ? WriteQuizEvents(writer, DecodeText(tournament), DecodeText(division), DecodeText(room),
                              DecodeText(round))
            : WriteGamesList(writer, DecodeText(tournament), DecodeText(division), DecodeText(room),
                             DecodeText(round));
    if (!read) {
        officials_web::AnswerUnreadable(response, officials_web::AnswerForm::Json);
        return;
    }
    response.setStatus(200);
}

void APIServlet::doGet(HttpServletRequest& request, HttpServletResponse& response)
{
    doPost(request, response);
}

bool APIServlet::WriteGamesList(PrintWriter& writer, const wxString& tournament, const wxString& division,
                                const wxString& room, const wxString& round)
{
    // One bracket around the whole list: the row reads nest inside it, so the
    // file is opened once and the list is one consistent view.
    if (!OpenDatabase(__FILE__, __LINE__)) {
        logError(ZV_HERE, "Unable to open db %s", EscapeLogText(toNarrow(GetDatabasePath())).c_str());
        return false;
    }
    Json games = Json::array();
    const wxString path = GetDatabasePath();
    bool failed = false;
    // A failed read here sets failed, so the loop never starts. Numbers below 2 are never listed.
    const int highest = SelectHighestTdrri(path, &failed);
    for (int tdrri = 2; !failed && tdrri <= highest; ++tdrri) {
        wxString t, d, r, rd, ignore, key4server, error;
        if (!SelectGameByTdrri(path, tdrri, t, d, r, rd, ignore, key4server, error)) {
            // A number without a games row is a gap; a failed read is not.
            failed = !error.empty();
            continue;
        }
        // Each given name must match its column, ignoring case; a game that fails any one of them
        // is left out.
        if (!Matches(tournament, t) || !Matches(division, d) || !Matches(room, r) || !Matches(round, rd))
            continue;
        games.push_back(Json{{"tournament", t.utf8_string()},
                             {"division", d.utf8_string()},
                             {"room", r.utf8_string()},
                             {"round", rd.utf8_string()}});
    }
    // Closed on the failure path as well, so each open is matched by a close.
    CloseDatabase(__FILE__, __LINE__);
    if (failed)
        return false;
    WriteJson(writer, Json{{"games", std::move(games)}});
    return true;
}

bool APIServlet::WriteQuizEvents(PrintWriter& writer, const wxString& tournament, const wxString& division,
                                 const wxString& room, const wxString& round)
{
    const std::string path = toNarrow(GetDatabasePath());
    if (!OpenDatabase(__FILE__, __LINE__)) {
        logError(ZV_HERE, "Unable to open db %s", EscapeLogText(path).c_str());
        return false;
    }
    Json events = Json::array();
    bool failed = false;
    // A negative number means no game has these names, which gives the empty quiz list rather than
    // a failure.
    const int tdrri = SelectGameTdrri(GetDatabasePath(), tournament, division, room, round, &failed);
    if (!failed && tdrri >= 0) {
        const char* sql = "select * from quiz where tdrri = ? order by question asc,eventnum asc";
        std::string error;
        // The game number is bound as a parameter. The query's order by question, then event
        // number, is the order the events appear in the answer.
        if (ExecSql(nullptr, sql, {SqlInt(tdrri)}, QuizRowCallback, &events, &error) != SQLITE_OK) {
            failed = true;
            if (!error.empty())
                logError(ZV_HERE, "Unable to read db %s\n%s", EscapeLogText(path).c_str(),
                         EscapeLogText(error).c_str());
            else
                logError(ZV_HERE, "Unable to read db %s", EscapeLogText(path).c_str());
        }
    }
    // Closed before either outcome is written, whether or not the read succeeded.
    CloseDatabase(__FILE__, __LINE__);
    if (failed)
        return false;
    WriteJson(writer, Json{{"quiz", std::move(events)}});
    return true;
}
