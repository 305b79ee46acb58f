/*
 * "/quizzes" lists every stored game, and its cmd parameter picks an audit or a resend of one
 * game. Both clear scoreTable and refill it inside a ScoreTable::StoredLoad scope. They read the
 * game's quiz rows through a row callback whose context is the servlet, and AddRow turns each row
 * into a ScoreEvent. Audit prints the table. Resend first stores the game's names and key in
 * members, because SendScoreEvent reads them from there. SendScoreEvent builds signed requests
 * into pendingRequests, and each request becomes an ordered job only after the database is closed.
 */
#include "DisplayQuizzesServlet.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <strings.h>

#include "Database.h"
#include "Digest.h"
#include "GenericModel.h"
#include "HttpServer.h"
#include "Job.h"
#include "LogFile.h"
#include "LoginState.h"
#include "Narrow.h"
#include "OfficialsWeb.h"
#include "ScoreEventSigning.h"
#include "Secrets.h"
#include "StationMessages.h"

namespace {

using officials_web::AnswerForm;
using officials_web::AnswerUnreadable;
using officials_web::HtmlText;

// The arguments go through wxString::Format and the result comes back as UTF-8, so "%d" and
// similar specifiers follow wxWidgets' rules.
template <typename... Args>
std::string Format(const char* format, Args... args)
{
    return wxString::Format(format, args...).utf8_string();
}

// A value for which RowValue gives null becomes an empty string, so atoi reads it as 0 and text
// fields stay empty.
std::string Column(int columns, char** values, char** names, const char* name)
{
    const char* v = RowValue(columns, values, names, name);
    return v ? std::string(v) : std::string();
}

// Rows come in question order and then event-number order. Events are added to scoreTable in that
// order, and a resend queues its requests in that order too.
const char kQuizQuery[] = "select * from quiz where tdrri = ? order by question asc,eventnum asc";

// Runs the quiz query of game on the open bracket, logging a failure.
// False when the rows could not be read.
bool ReadQuizRows(int game, SqlRowCallback callback, void* context)
{
    std::string err;
    const std::vector<SqlValue> values{SqlInt(game)};
    // ExecSql returns 0 on success. On failure the log shows the query with its value filled in,
    // and the escaped error text when there is one.
    if (ExecSql(nullptr, kQuizQuery, values, callback, context, &err) == 0)
        return true;
    const std::string shown = ExpandSqlForLog(kQuizQuery, values);
    if (!err.empty())
        logError(ZV_HERE, "Unable to read db %s\n%s", shown.c_str(), EscapeLogText(err).c_str());
    else
        logError(ZV_HERE, "Unable to read db %s", shown.c_str());
    return false;
}

// This server's identity as its live quiz model holds it, read in one go.
RoomIdentity ServerIdentity()
{
    // With no live model, every field keeps RoomIdentity's default.
    RoomIdentity id;
    if (!theModel)
        return id;
    std::lock_guard<std::recursive_mutex> hold(theModel->OperationLock());
    id.serverHost = toNarrow(theModel->GetServerHost());
    id.bldgRoom = toNarrow(theModel->GetBldgRoom());
    id.tournamentKey = toNarrow(theModel->GetTournamentKey());
    return id;
}

} // namespace

void DisplayQuizzesServlet::Register()
{
    // One page for the process; the HTTP server keeps the pointer.
    static DisplayQuizzesServlet* servlet = new DisplayQuizzesServlet();
    registerServlet("/quizzes", servlet);
}

void DisplayQuizzesServlet::doGet(HttpServletRequest& request, HttpServletResponse& response)
{
    doPost(request, response);
}

void DisplayQuizzesServlet::doPost(HttpServletRequest& request, HttpServletResponse& response)
{
    response.setHeader("Content-Type", "text/html; charset=utf-8");
    const std::string cmd = request.getParameter("cmd");
    // The button values "Resend" and "Audit" match regardless of case. Any other cmd, including
    // none, lists the games.
    if (strcasecmp(cmd.c_str(), "resend") == 0) {
        ResendQuiz(request, response);
        return;
    }
    if (strcasecmp(cmd.c_str(), "audit") == 0) {
        ShowAudit(request, response);
        return;
    }

    std::string page = "<table border=1><th>TDRRI</th><th>Tournament</th><th>Division</th><th>Room</th>"
                       "<th>Round</th><th>Resend</th><th>Audit</th>\n";
    const wxString path = GetDatabasePath();
    const int highest = SelectHighestTdrri(path);
    if (highest < 0) {
        // No number: either no games at all or a file that cannot be read.
        wxString tn, dn, rm, rd, ignore, key, error;
        // Probing game 1 tells an empty store apart from an unreadable one. A false result with no
        // error text means there is no row, and the empty table is shown. A false result with
        // error text means the read failed.
        if (!SelectGameByTdrri(path, 1, tn, dn, rm, rd, ignore, key, error) && !error.empty()) {
            AnswerUnreadable(response, AnswerForm::Html);
            return;
        }
    }
    // When highest is negative, this loop never runs and only the header row is sent.
    for (int game = 2; game <= highest; ++game) {
        wxString tn, dn, rm, rd, ignore, key, error;
        if (!SelectGameByTdrri(path, game, tn, dn, rm, rd, ignore, key, error)) {
            // A number without a games row is skipped; a failed read is not.
            if (!error.empty()) {
                AnswerUnreadable(response, AnswerForm::Html);
                return;
            }
            continue;
        }
        // Every stored text is HTML-escaped; only the game number is written as it is.
        page += "<tr><td>" + std::to_string(game) + "</td><td>" + HtmlText(tn) + "</td><td>" + HtmlText(dn) +
                "</td><td>" + HtmlText(rm) + "</td><td>" + HtmlText(rd) + "</td>\n";
        // Each button's form sends tdrri and cmd by GET, which doGet passes back into this same
        // dispatch.
        page += "<td><form action=\"/quizzes\" name=\"quizzes\" method=\"GET\">";
        page += Format("<input type=hidden name=\"tdrri\" value=\"%d\">", game);
        page += "<input type=submit name=\"cmd\" value=\"Resend\"></form></td>\n";
        page += "<td><form action=\"/quizzes\" name=\"quizzes\" method=\"GET\">";
        page += Format("<input type=hidden name=\"tdrri\" value=\"%d\">", game);
        page += "<input type=submit name=\"cmd\" value=\"Audit\"></form></td></tr>\n";
    }
    page += "</table>\n";
    response.getWriter().println(page);
    response.setStatus(200);
}

ScoreEvent* DisplayQuizzesServlet::AddRow(int columns, char** values, char** names)
{
    // A missing or non-numeric column reads as 0.
    auto number = [&](const char* name) { return std::atoi(Column(columns, values, names, name).c_str()); };
    auto text = [&](const char* name) { return fromNarrow(Column(columns, values, names, name)); };
    ScoreEvent* event = new ScoreEvent(number("question"), number("eventnum"), text("name"), number("team"),
                                       number("quizzer"), text("event"), text("parm1"), text("parm2"),
                                       ReadLocalTime(Column(columns, values, names, "ts")), wxString());
    // When AddEvent gives a negative result, the event is not kept. It is deleted here, and the
    // null return tells SendScoreEvent to skip the row.
    if (scoreTable.AddEvent(event) < 0) {
        delete event;
        return nullptr;
    }
    return event;
}

int DisplayQuizzesServlet::AuditRowCallback(void* servlet, int columns, char** values, char** names)
{
    static_cast<DisplayQuizzesServlet*>(servlet)->AddRow(columns, values, names);
    // This returns 0 for every row, whether or not AddRow kept the row's event.
    return 0;
}

void DisplayQuizzesServlet::ShowAudit(HttpServletRequest& request, HttpServletResponse& response)
{
    // A missing or non-numeric tdrri reads as 0.
    const int game = std::atoi(request.getParameter("tdrri").c_str());
    if (!OpenDatabase(__FILE__, __LINE__)) {
        logError(ZV_HERE, "Unable to open db %s", toNarrow(GetDatabasePath()).c_str());
        AnswerUnreadable(response, AnswerForm::Html);
        return;
    }
    // Clearing first keeps events from an earlier audit or resend out of this table.
    scoreTable.Clear();
    bool read = false;
    {
        ScoreTable::StoredLoad load(scoreTable, game);
        read = ReadQuizRows(game, AuditRowCallback, this);
    }
    // The database is closed whether or not the read worked, and always before any part of the
    // answer is written.
    CloseDatabase(__FILE__, __LINE__);
    if (!read) {
        AnswerUnreadable(response, AnswerForm::Html);
        return;
    }

    std::string page = "<table border=1><th>Question</th><th>EventNum</th><th>Name</th><th>Team</th>"
                       "<th>Quizzer</th><th>Event</th><th>Parm1</th><th>Parm2</th><th>Timestamp</th>"
                       "<th>md5digest</th>";
    const int count = scoreTable.GetCount();
    for (int i = 0; i < count; ++i) {
        const ScoreEvent* e = scoreTable.GetEvent(i);
        if (!e)
            continue;
        const std::time_t when = static_cast<std::time_t>(e->GetTimestamp());
        struct tm local {};
        localtime_r(&when, &local);
        // An empty parameter is shown as "&nbsp;" so that its cell is never empty.
        const std::string p1 = e->GetParm1().empty() ? "&nbsp;" : HtmlText(e->GetParm1());
        const std::string p2 = e->GetParm2().empty() ? "&nbsp;" : HtmlText(e->GetParm2());
        // tm_year counts from 1900 and tm_mon from 0, which is why 1900 and 1 are added before
        // printing.
        page += Format("<tr><td>%d</td><td>%d</td><td>", e->GetQuestion(), e->GetEventNumber()) +
                HtmlText(e->GetName()) + Format("</td><td>%d</td><td>%d</td><td>", e->GetTeam(), e->GetQuizzer()) +
                HtmlText(e->GetEventCode()) + "</td><td>" + p1 + "</td><td>" + p2 + "</td>" +
                Format("<td>%4.4d-%2.2d-%2.2d-%2.2d:%2.2d:%2.2d</td><td>", local.tm_year + 1900, local.tm_mon + 1,
                       local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec) +
                HtmlText(e->GetDigest()) + "</td></tr>";
    }
    page += "</table>";
    response.getWriter().println(page);
    response.setStatus(200);
}

void DisplayQuizzesServlet::ResendQuiz(HttpServletRequest& request, HttpServletResponse& response)
{
    // A resend makes this server sign and send events in its own name:
    // only the station itself or a logged-in official may ask for one.
    if (!RequestMayChange(request)) {
        logError(ZV_HERE, "Quiz resend refused (not from this station nor logged in): %s",
                 EscapeLogText(request.getRemoteAddr()).c_str());
        // A refused request gets status 400 with an empty body.
        response.setStatus(400);
        return;
    }
    int game = std::atoi(request.getParameter("tdrri").c_str());
    const wxString tn = fromNarrow(request.getParameter("tournament"));
    const wxString dn = fromNarrow(request.getParameter("division"));
    const wxString rm = fromNarrow(request.getParameter("room"));
    const wxString rd = fromNarrow(request.getParameter("round"));
    const wxString path = GetDatabasePath();
    server = ServerIdentity();
    stationAddress = StationAddressTowards(server.serverHost);
    if (!OpenDatabase(__FILE__, __LINE__)) {
        logError(ZV_HERE, "Unable to open db %s", toNarrow(path).c_str());
        response.setStatus(200);
        return;
    }
    // When all four names are given, they pick the game and tdrri is ignored. A result of 0 or
    // less means no game matches, and the answer is 400.
    if (!tn.empty() && !dn.empty() && !rm.empty() && !rd.empty()) {
        game = SelectGameTdrri(path, tn, dn, rm, rd);
        if (game <= 0) {
            CloseDatabase(__FILE__, __LINE__);
            response.setStatus(400);
            return;
        }
    }
    wxString gameTn, gameDn, gameRm, gameRd, ignore, key;
    // The game must have a games row. Its names and key are taken from that row, not from the
    // request.
    if (!SelectGameByTdrri(path, game, gameTn, gameDn, gameRm, gameRd, ignore, key)) {
        CloseDatabase(__FILE__, __LINE__);
        response.setStatus(400);
        return;
    }
    scoreTable.Clear();
    // An empty key is only logged; the resend still goes ahead.
    if (key.empty())
        logInfo(ZV_HERE, "Bad key4server %s", EscapeLogText(toNarrow(key)).c_str());
    // These members are set before the rows are read, because SendScoreEvent takes the game's key
    // and names from them for every request.
    key4server = key;
    tournament = gameTn;
    division = gameDn;
    room = gameRm;
    round = gameRd;
    // Clearing the list here means only this game's requests are built and queued.
    pendingRequests.clear();
    {
        ScoreTable::StoredLoad load(scoreTable, game);
        ReadQuizRows(game, SendScoreEvent, this);
    }
    CloseDatabase(__FILE__, __LINE__);
    // Each event counts as delivered only when the server answers with the
    // proof for its nonce, as a stored event's upload does; until then it
    // holds back the ones behind it and is sent again.
    for (const ScoreEventRequest& pending : pendingRequests) {
        // Parameter 0 is the request URL and parameter 1 the proof the answer must carry. The URL
        // is logged with its secrets masked.
        Job* job = new Job();
        job->SetParm(0, pending.url);
        job->SetParm(1, pending.proof);
        logInfo(ZV_HERE, "Job Parm: %d->%s", 0, EscapeLogText(MaskSecrets(pending.url)).c_str());
        job->SetMaxWait(1);
        job->SetOrdered(true);
        job->Enqueue(false, true);
    }
    // The list is emptied once everything is queued, so the next resend starts with none.
    pendingRequests.clear();
    response.getWriter().println(Format("Quiz %d resent", game));
    response.setStatus(200);
}

int DisplayQuizzesServlet::SendScoreEvent(void* context, int columns, char** values, char** names)
{
    DisplayQuizzesServlet& self = *static_cast<DisplayQuizzesServlet*>(context);
    const ScoreEvent* event = self.AddRow(columns, values, names);
    if (!event)
        return 0;
    // This is a copy of this server's identity, completed with the game's key and names.
    RoomIdentity id = self.server;
    id.key4Server = toNarrow(self.key4server);
    id.tournament = toNarrow(self.tournament);
    id.division = toNarrow(self.division);
    id.room = toNarrow(self.room);
    id.round = toNarrow(self.round);
    if (id.key4Server.empty())
        logError(ZV_HERE, "bad key4server %s", EscapeLogText(id.key4Server).c_str());
    const ScoreEventRequest request =
        BuildScoreEventRequest(id, *event, toNarrow(self.scoreTable.ComputeDigest()),
                               self.stationAddress, randomDigits(), GetScoreEventKey());
    // The signed tail runs from "&nonce=" to the end. Example: in a 2000-character URL with
    // "&nonce=" at 1500, the tail is 500 characters and passes. A URL longer than 16383 characters
    // is refused whatever its tail.
    const size_t tail = request.url.find("&nonce=");
    if (request.url.size() > kMaxRequest || (tail != std::string::npos && request.url.size() - tail > kMaxSignedTail)) {
        logError(ZV_HERE, "Resend of question %d event %d not queued: request of %zu characters is too long",
                 event->GetQuestion(), event->GetEventNumber(), request.url.size());
        // The refused event stays in scoreTable, so the digests of later events still cover it.
        return 0;
    }
    self.pendingRequests.push_back(request);
    return 0;
}
