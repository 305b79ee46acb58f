#include "TickerTapeServlet.h"

#include <string>

#include "LogFile.h"
#include "TournamentController.h"

TickerTapeServlet::TickerTapeServlet() = default;
TickerTapeServlet::~TickerTapeServlet() = default;

void TickerTapeServlet::doPost(HttpServletRequest&, HttpServletResponse& response)
{
    std::string page;
    {
        std::lock_guard<std::mutex> hold(replayLock_);
        if (!scores_)
            scores_ = std::make_unique<TickerScores>();
        page = TickerTapePage(*scores_, "<table border=1>");
    }
    logInfo(ZV_HERE, "Tickertape:\n%s", page.c_str());
    response.getWriter().println(page);
    response.setStatus(200);
}

void TickerTapeServlet::doGet(HttpServletRequest& request, HttpServletResponse& response)
{
    doPost(request, response);
}
