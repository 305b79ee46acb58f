#include "TickerTapeServlet.h"

#include <string>
#include <utility>

#include "LogFile.h"
#include "TournamentController.h"

namespace {

// The page without its time stamp ("<center>YYYY-MM-DD-hh:mm:ss</center>"),
// which changes every second whatever the rooms do.
std::string WithoutStamp(const std::string& page)
{
    static const std::string open = "<center>", close = "</center>";
    constexpr size_t kStamp = 19;
    for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
        const size_t text = at + open.size();
        if (text + kStamp + close.size() <= page.size() && page.compare(text + kStamp, close.size(), close) == 0 &&
            page[text + 4] == '-' && page[text + 13] == ':')
            return page.substr(0, at) + page.substr(text + kStamp + close.size());
    }
    return page;
}

} // namespace

TickerTapeServlet::TickerTapeServlet() = default;
TickerTapeServlet::~TickerTapeServlet() = default;

void TickerTapeServlet::doPost(HttpServletRequest&, HttpServletResponse& response)
{
    std::string page;
    bool changed = false;
    {
        std::lock_guard<std::mutex> hold(replayLock_);
        if (!scores_)
            scores_ = std::make_unique<TickerScores>();
        page = TickerTapePage(*scores_, "<table border=1>");
        std::string rows = WithoutStamp(page);
        if (rows != lastLogged_) {
            lastLogged_ = std::move(rows);
            changed = true;
        }
    }
    // Spectators' browsers poll the page: it is logged when it changed
    // since the last request (its time stamp aside), not once per request.
    if (changed)
        logInfo(ZV_HERE, "Tickertape:\n%s", page.c_str());
    response.getWriter().println(page);
    response.setStatus(200);
}

void TickerTapeServlet::doGet(HttpServletRequest& request, HttpServletResponse& response)
{
    doPost(request, response);
}
