// Servlet for the score events that room stations send ("/scoreevent").
//
// Every request leaves a line in the data folder's "eventlog" and brings
// the room's record up to date; a correctly signed request while the
// network is on is stored as one quiz row (insert, else update) of its game,
// creating the game when it is new, and answered "sha1sum=" + proof.  The
// rows are written through a private quiz model of this servlet, never
// through the room's live model.
#pragma once

#include <memory>
#include <string>

#include "HttpServlet.h"

class GenericModel;

class ScoreEventServlet : public HttpServlet
{
public:
    ScoreEventServlet();
    ~ScoreEventServlet() override;

    void doPost(HttpServletRequest& request, HttpServletResponse& response) override;
    void doGet(HttpServletRequest& request, HttpServletResponse& response) override;

    // Appends one line to the data folder's "eventlog" in the quiz-export
    // layout: texts as received (narrow bytes), an apostrophe doubled and CR
    // or LF turned into a blank so the file reads back line by line; the
    // numbers as parsed; the server's local time last.
    static void AppendEventLog(const std::string& key, const std::string& tournament,
                               const std::string& division, const std::string& room,
                               const std::string& round, int question, int eventNumber,
                               const std::string& name, int team, int quizzer, const std::string& code,
                               const std::string& parm1, const std::string& parm2);

private:
    // The servlet's own quiz model, made on first use.
    GenericModel& Model();

    std::unique_ptr<GenericModel> model_;
};
