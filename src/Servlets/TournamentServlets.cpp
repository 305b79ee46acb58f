#include "TournamentServlets.h"

#include "APIServlet.h"
#include "HelpMsgServlet.h"
#include "NameListServlet.h"
#include "PingMsgServlet.h"
#include "ScoreEventServlet.h"
#include "TickerTapeServlet.h"

std::vector<ServletRegistration> TournamentServletTable()
{
    // "/registration", "/bldgcoord", "/login", "/chat_handler"
    // and "/bldg_handler" take their places here as they are built.
    return {
        {"/scoreevent", [] { return static_cast<HttpServlet*>(new ScoreEventServlet()); }},
        {"/namelist", [] { return static_cast<HttpServlet*>(new NameListServlet()); }},
        {"/helpmsg", [] { return static_cast<HttpServlet*>(new HelpMsgServlet()); }},
        {"/pingmsg", [] { return static_cast<HttpServlet*>(new PingMsgServlet()); }},
        {"/tickertape", [] { return static_cast<HttpServlet*>(new TickerTapeServlet()); }},
        {"/api/v1/quizdata", [] { return static_cast<HttpServlet*>(new APIServlet()); }},
    };
}
