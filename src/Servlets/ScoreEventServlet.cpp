#include "ScoreEventServlet.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "AppValues.h"
#include "Database.h"
#include "GenericModel.h"
#include "LogFile.h"
#include "Narrow.h"
#include "RoomInfo.h"
#include "ScoreEventSigning.h"
#include "ScoreTable.h"
#include "Secrets.h"
#include "ServletFields.h"
#include "TDRRInfo.h"
#include "TournamentController.h"
#include "TournamentModel.h"

namespace {

// The refresh flag of the room-status report.
constexpr int kRoomStatusFlag = 2;

// One quoted field of the event log line, quoted as the quiz export quotes
// its fields (apostrophes doubled, CR and LF as blanks).  The station's text
// may come from anyone (the line is written before the signature is
// checked): the other control bytes and the UTF-8 line breaks are escaped
// as the log escapes them, so a viewer shows no line the station made.
std::string LogField(const std::string& text)
{
    return EscapeLogText(ExportLineField(text));
}

// Compares every byte whatever the first difference, so the time taken
// tells nothing about how much of a forged signature was right.
bool SameSignature(const std::string& a, const std::string& b)
{
    const std::size_t n = a.size() > b.size() ? a.size() : b.size();
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

std::string ForLog(const std::string& text) { return EscapeLogText(text); }
std::string SecretForLog(const std::string& text) { return EscapeLogText(MaskSecrets(text, SecretText::Value)); }

void Refuse(HttpServletResponse& response, RoomInfo* room, const char* status)
{
    if (room)
        room->SetStatus(status);
    response.setStatus(400);
    TheTournamentStatus().RequestScreenUpdate(kRoomStatusFlag);
}

// True when table quiz holds the row of this game, question and event
// number.  A rewrite that matched no row reports success, so after a refused
// insert this is what tells a stored event from a lost one.
bool QuizRowStored(int tdrri, int question, int eventNumber)
{
    if (!OpenDatabase(__FILE__, __LINE__))
        return false;
    int count = 0;
    const int rc = ExecSql(
        nullptr, "select count(*) from quiz where tdrri = ? and question = ? and eventnum = ?",
        {SqlInt(tdrri), SqlInt(question), SqlInt(eventNumber)},
        [](void* context, int columns, char** values, char**) {
            if (columns > 0 && values[0])
                *static_cast<int*>(context) = std::atoi(values[0]);
            return 0;
        },
        &count);
    CloseDatabase(__FILE__, __LINE__);
    return rc == 0 && count > 0;
}

void RequestAudit()
{
    if (theTournamentController)
        theTournamentController->RequestAudit(true);
}

} // namespace

ScoreEventServlet::ScoreEventServlet() = default;
ScoreEventServlet::~ScoreEventServlet() = default;

GenericModel& ScoreEventServlet::Model()
{
    if (!model_) {
        // Made empty: it only writes rows, and reads no game.  No stored
        // game is ever -1, so a rewritten row keeps the digest the station
        // sent instead of taking the digest of the quiz the model holds.
        model_ = GenericModel::CreateReplayModel();
        model_->SetTdrri(-1);
    }
    return *model_;
}

void ScoreEventServlet::AppendEventLog(const std::string& key, const std::string& tournament,
                                       const std::string& division, const std::string& room,
                                       const std::string& round, int question, int eventNumber,
                                       const std::string& name, int team, int quizzer,
                                       const std::string& code, const std::string& parm1,
                                       const std::string& parm2)
{
    const std::string path = GetDataFolder().utf8_string() + "eventlog";
    // Opened for appending as fopen's "ab" opens it, but written with one
    // write(2) and no stream: a stream asks the file's size and position
    // first, two system calls per event that nothing here needs.
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (file < 0) {
        const int error = errno;
        logInfo(ZV_HERE, "Unable to open file %d %s", error, ForLog(path).c_str());
        return;
    }
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%4.4d-%2.2d-%2.2d-%2.2d.%2.2d.%2.2d.%6.6d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 0);
    // Texts are written as bytes, never through a format: a "%" in a field
    // is an ordinary character.
    std::string line;
    auto text = [&line](const std::string& field, char after) {
        line += '\'';
        line += LogField(field);
        line += '\'';
        line += after;
    };
    auto number = [&line](int value, bool quoted) {
        if (quoted)
            line += '\'';
        line += std::to_string(value);
        if (quoted)
            line += '\'';
        line += ',';
    };
    text(key, ',');
    text(tournament, ',');
    text(division, ',');
    text(room, ',');
    text(round, ',');
    number(question, true);
    number(eventNumber, true);
    text(name, ',');
    number(team, false);
    number(quizzer, false);
    text(code, ',');
    text(parm1, ',');
    text(parm2, ',');
    text(stamp, '\r');
    line += '\n';
    const char* next = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(file, next, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        next += n;
        left -= static_cast<std::size_t>(n);
    }
    ::close(file);
}

void ScoreEventServlet::doPost(HttpServletRequest& request, HttpServletResponse& response)
{
    using servlet_fields::ReadInt;

    // 1. The fields as received (narrow bytes) and their numbers.
    const servlet_fields::RoomMessage message = servlet_fields::ReadRoomMessage(request);
    const std::string& bldgroom = message.bldgroom;
    const std::string& key = message.key;
    const std::string& tn = message.tournament;
    const std::string& dn = message.division;
    const std::string& rm = message.room;
    const std::string& rd = message.round;
    const int question = message.question;
    const int64_t ts = message.clientTime;
    const std::string tk = request.getParameter("tk");
    const std::string qnText = request.getParameter("qn");
    const std::string eText = request.getParameter("e");
    std::string name = request.getParameter("n");
    const std::string tText = request.getParameter("t");
    const std::string qText = request.getParameter("q");
    const std::string ec = request.getParameter("ec");
    const std::string p1 = request.getParameter("p1");
    const std::string p2 = request.getParameter("p2");
    const std::string md5 = request.getParameter("md5");
    const std::string nonce = request.getParameter("nonce");
    const std::string s1s = request.getParameter("s1s");
    const std::string peer = request.getRemoteAddr();
    const int eventNumber = ReadInt(eText);
    const int team = ReadInt(tText);
    const int quizzer = ReadInt(qText);

    // 2. Every request is kept in the event log, whatever follows.
    AppendEventLog(key, tn, dn, rm, rd, question, eventNumber, name, team, quizzer, ec, p1, p2);

    // 3.
    logInfo(ZV_HERE,
            "ScoreEvent: BldgRoom: %s, Key: %s, Tk: %s, TN: %s, DN: %s, Room: %s, Round: %s, Question: %d, "
            "EventNumber: %d",
            ForLog(bldgroom).c_str(), SecretForLog(key).c_str(), SecretForLog(tk).c_str(), ForLog(tn).c_str(),
            ForLog(dn).c_str(), ForLog(rm).c_str(), ForLog(rd).c_str(), question, eventNumber);

    // 4. The signature over the texts exactly as received ("07" stays "07").
    const std::string secret = GetScoreEventKey();
    const std::string computed = ScoreEventSignature(
        nonce, secret, {bldgroom, key, tk, tn, dn, rm, rd, qnText, eText, name, tText, qText, ec, p1, p2});
    // The right signature of a request that does not carry it would let
    // anyone who reads the log sign fields of their choosing: it is shown
    // only when it matches what the station sent, else masked.
    const bool signatureMatches = SameSignature(computed, s1s);
    const std::string shownComputed = signatureMatches ? computed : MaskSecrets(computed, SecretText::Value);
    logInfo(ZV_HERE, "SHA1SUM received = %s\nSHA1SUM calculated = %s", ForLog(s1s).c_str(), shownComputed.c_str());

    // 5. The room's record, created on the first message of its key.
    bool added = false;
    RoomInfo* room = servlet_fields::FindOrAddRoom(message, peer, peer, signatureMatches, &added);
    if (added)
        logInfo(ZV_HERE, "Added a room to RoomInfo");
    RoomInfo::Fields fields = servlet_fields::WithMessage(*room, message);
    fields.bldgRoom = fromNarrow(bldgroom);
    room->Update(fields);

    // 6.
    if (networkOff.load()) {
        Refuse(response, room, "Network is OFF");
        return;
    }

    // 7.
    if (!signatureMatches) {
        // One line: the received text follows fixed text, never starts a line.
        logInfo(ZV_HERE, "Invalid shas %s, received %s", shownComputed.c_str(), ForLog(s1s).c_str());
        Refuse(response, room, "Data corrupted during transmission shas don't match");
        return;
    }

    // 8, 9. The name is stored without apostrophes (older readers of table
    // quiz split on them); it was signed and logged with them.
    name.erase(std::remove(name.begin(), name.end(), '\''), name.end());
    ScoreEvent event(question, eventNumber, fromNarrow(name), team, quizzer, fromNarrow(ec), fromNarrow(p1),
                     fromNarrow(p2), ts, fromNarrow(md5));

    // 10. Insert, else rewrite the stored row of the same game, question and
    // event number (a station resends an event until it sees the proof).
    GenericModel& model = Model();
    auto writeEvent = [&](int tdrri, TDRRInfo* game) {
        if (model.InsertQuizRow(tdrri, event, false)) {
            if (game)
                game->SetQuestion(question);
            return true;
        }
        // Answering with the proof makes the station drop the event for
        // good, so an insert refused for another reason than a stored row
        // (a full disk, a constraint) must not pass as a rewrite.
        ScoreEvent copy(event);
        return model.UpdateQuizRow(tdrri, copy, false) && QuizRowStored(tdrri, question, eventNumber);
    };

    const wxString wideKey = fromNarrow(key);
    const wxString wtn = fromNarrow(tn), wdn = fromNarrow(dn), wrm = fromNarrow(rm), wrd = fromNarrow(rd);
    if (TDRRInfo* game = TDRRInfo::FindByTDRR(wtn, wdn, wrm, wrd)) {
        if (!writeEvent(game->GetTdrri(), game)) {
            logInfo(ZV_HERE, "write/update of scoring event failed");
            Refuse(response, room, "Unable to write/update scoring event");
            return;
        }
        RequestAudit();
    } else {
        // A read that fails is not an answer: taking it for "no such game"
        // would store the game a second time, or under a wrong number.  The
        // station sends the event again.
        const wxString path = GetDatabasePath();
        bool unreadable = false;
        int tdrri = SelectGameTdrri(path, wtn, wdn, wrm, wrd, &unreadable);
        if (unreadable) {
            Refuse(response, room, "DB open failed");
            return;
        }
        if (tdrri > 1) {
            wxString t, d, r, rr, ignore, key4server;
            if (SelectGameByTdrri(path, tdrri, t, d, r, rr, ignore, key4server))
                logInfo(ZV_HERE, "Server and client running on the same machine! BAD");
        } else {
            // The number is taken inside the bracket that inserts the game,
            // as the room window's new quiz takes its own.
            if (!OpenDatabase(__FILE__, __LINE__)) {
                Refuse(response, room, "DB open failed");
                return;
            }
            tdrri = SelectHighestTdrri(path, &unreadable) + 1;
            if (unreadable || !InsertGame(path, tdrri, wtn, wdn, wrm, wrd, "N", wideKey)) {
                Refuse(response, room, "Saving of game data failed");
                CloseDatabase(__FILE__, __LINE__);
                return;
            }
            // The row exists only once the bracket commits: a game record
            // for a row that was never stored would take every later event.
            if (!CloseDatabase(__FILE__, __LINE__)) {
                Refuse(response, room, "Saving of game data failed");
                return;
            }
        }
        TDRRInfo* added = new TDRRInfo(wtn, wdn, wrm, wrd, wideKey, tdrri);
        TDRRInfo::Add(added);
        if (!writeEvent(tdrri, added)) {
            logInfo(ZV_HERE, "write/update of scoring event failed");
            Refuse(response, room, "Unable to write/update Score Event");
            return;
        }
        // Once the row is stored: a pass started earlier could end before
        // it and leave the new game's first event unaudited.
        RequestAudit();
    }

    // 11.
    response.getWriter().print("sha1sum=" + ScoreEventProof(nonce, secret) + "\n");
    room->SetStatus(wxString());
    response.setStatus(200);
    TheTournamentStatus().RequestScreenUpdate(kRoomStatusFlag);
}

void ScoreEventServlet::doGet(HttpServletRequest& request, HttpServletResponse& response)
{
    doPost(request, response);
}
