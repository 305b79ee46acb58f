// Servlet for the spectators' live score page ("/tickertape"): one row per
// room heard from within the last hour, with the current scores of its
// stored game.  The games are replayed in a quiz model of this servlet, so
// a request never changes the quiz that the room window or the idle work
// holds; a game is replayed, and the stored games' names read, at most once
// a second (TickerScores).
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "HttpServlet.h"

class TickerScores;

class TickerTapeServlet : public HttpServlet
{
public:
    TickerTapeServlet();
    ~TickerTapeServlet() override;

    // Always answers 200; the body is the page and "\n" ("\n" alone when
    // the template is missing).
    void doPost(HttpServletRequest& request, HttpServletResponse& response) override;
    void doGet(HttpServletRequest& request, HttpServletResponse& response) override;

private:
    // Guards the scores and the last page logged (without its time stamp):
    // one request replays at a time.
    std::mutex replayLock_;
    std::unique_ptr<TickerScores> scores_;
    std::string lastLogged_;
};
