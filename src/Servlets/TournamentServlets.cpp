/*
 * Builds the path-to-factory table that maps each URL of the tournament server to a fresh servlet.
 */
#include "TournamentServlets.h"

#include "APIServlet.h"
#include "BldgCoordinatorServlet.h"
#include "ChatServlet.h"
#include "HelpMsgServlet.h"
#include "LoginServlet.h"
#include "NameListServlet.h"
#include "PingMsgServlet.h"
#include "ScoreEventServlet.h"
#include "TickerTapeServlet.h"

std::vector<ServletRegistration> TournamentServletTable()
{
    // Each entry's lambda creates a new servlet object whenever it is called. "/bldgcoord" and
    // "/bldg_handler" both create a BldgCoordinatorServlet, so the two paths get separate
    // instances. The table's order is the order in which the controller registers the entries.
    return {
        {"/scoreevent", [] { return static_cast<HttpServlet*>(new ScoreEventServlet()); }},
        {"/namelist", [] { return static_cast<HttpServlet*>(new NameListServlet()); }},
        {"/helpmsg", [] { return static_cast<HttpServlet*>(new HelpMsgServlet()); }},
        {"/pingmsg", [] { return static_cast<HttpServlet*>(new PingMsgServlet()); }},
        {"/registration", [] { return static_cast<HttpServlet*>(new RegistrationServlet()); }},
        {"/bldgcoord", [] { return static_cast<HttpServlet*>(new BldgCoordinatorServlet()); }},
        {"/login", [] { return static_cast<HttpServlet*>(new LoginServlet()); }},
        {"/tickertape", [] { return static_cast<HttpServlet*>(new TickerTapeServlet()); }},
        {"/chat_handler", [] { return static_cast<HttpServlet*>(new ChatServlet()); }},
        {"/bldg_handler", [] { return static_cast<HttpServlet*>(new BldgCoordinatorServlet()); }},
        {"/api/v1/quizdata", [] { return static_cast<HttpServlet*>(new APIServlet()); }},
    };
}
