// Servlet for the quiz data as JSON ("/api/v1/quizdata").
//
// Without all four of tournament, division, room and round it lists the
// stored games (the practice game aside) that match the names given,
// ignoring case:
//     {"games":[{"tournament":..,"division":..,"room":..,"round":..},..]}
// With all four it gives that game's score events by question and event
// number (an unknown game gives an empty list):
//     {"quiz":[{"question":..,"eventnum":..,"name":..,"team":..,"quizzer":..,
//               "event":..,"parm1":..,"parm2":..,"ts":..},..]}
// When the tournament file cannot be read, either answers 503 with
//     {"error":"The tournament file could not be read."}
// rather than an empty list that would pass for a tournament without games
// or a game without events.
// Strict JSON in UTF-8 (stored names are Windows-1252), keys in the orders
// shown, each answer ended by "\n".
#pragma once

#include <wx/string.h>

#include "HttpServlet.h"

class APIServlet : public HttpServlet
{
public:
    void doPost(HttpServletRequest& request, HttpServletResponse& response) override;
    void doGet(HttpServletRequest& request, HttpServletResponse& response) override;

    // Each writes its answer and returns true, or writes nothing and
    // returns false when the tournament file could not be read (logged).
    // Empty filters match every game.
    bool WriteGamesList(PrintWriter& writer, const wxString& tournament, const wxString& division,
                        const wxString& room, const wxString& round);
    // An unknown game gives the empty list.
    bool WriteQuizEvents(PrintWriter& writer, const wxString& tournament, const wxString& division,
                         const wxString& room, const wxString& round);
};
