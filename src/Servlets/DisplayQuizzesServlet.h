// "/quizzes": every stored game with an "Audit" and a "Resend" button.
// Audit shows the game's stored score events; Resend sends each of them
// again, signed by this server, as a memory-only ordered job to the
// tournament server the live quiz model names, delivered only when that
// server answers with the event's proof.
//
// One instance for the process, registered by the rule controller through
// GenericController::SetQuizzesServletRegistrar; it runs on the HTTP
// server's thread only, so scoreTable and the game's texts need no lock.
#pragma once

#include <string>
#include <vector>

#include <wx/string.h>

#include "HttpServlet.h"
#include "ScoreTable.h"
#include "StationMessages.h"

class DisplayQuizzesServlet : public HttpServlet
{
public:
    void doPost(HttpServletRequest& request, HttpServletResponse& response) override;
    void doGet(HttpServletRequest& request, HttpServletResponse& response) override;
    virtual void ResendQuiz(HttpServletRequest& request, HttpServletResponse& response);
    virtual void ShowAudit(HttpServletRequest& request, HttpServletResponse& response);

    // Row handlers of "select * from quiz ..." (context: the servlet).
    // AuditRowCallback adds the row's event to scoreTable; SendScoreEvent
    // does the same and queues the event's score-event request.
    static int AuditRowCallback(void* servlet, int columns, char** values, char** names);
    // SendScoreEvent only builds the requests: they are queued once the
    // database bracket is closed, so the job lock is never taken inside it
    // (the lock order is job lock, then database).
    static int SendScoreEvent(void* servlet, int columns, char** values, char** names);

    const wxString& GetKey4Server() const { return key4server; }
    void SetKey4Server(const wxString& text) { key4server = text; }
    const wxString& GetTournament() const { return tournament; }
    void SetTournament(const wxString& text) { tournament = text; }
    const wxString& GetDivision() const { return division; }
    void SetDivision(const wxString& text) { division = text; }
    const wxString& GetRoom() const { return room; }
    void SetRoom(const wxString& text) { room = text; }
    const wxString& GetRound() const { return round; }
    void SetRound(const wxString& text) { round = text; }

    // A resend request is refused (logged, not queued) above these sizes:
    // a cut request could never be accepted and, being ordered, would hold
    // back every later job.
    static constexpr size_t kMaxRequest = 16383;
    static constexpr size_t kMaxSignedTail = 1023;   // from "&nonce=" on

    // Registers the one instance at "/quizzes" (the registrar start-up installs).
    static void Register();

private:
    ScoreEvent* AddRow(int columns, char** values, char** names);

    ScoreTable scoreTable;
    std::vector<ScoreEventRequest> pendingRequests;   // built by SendScoreEvent, in row order
    wxString key4server;
    wxString tournament;
    wxString division;
    wxString room;
    wxString round;
    // This server's host, building/room label and tournament key, read from
    // the live quiz model before the database bracket opens: the room
    // window holds the model's lock while it opens the database.
    RoomIdentity server;
    std::string stationAddress;   // ours towards server.serverHost, "" when unknown
};
