#include "ScoreEventServlet.h"

void ScoreEventServlet::doPost(HttpServletRequest& request, HttpServletResponse& response)
{
    response.setStatus(404);
}

void ScoreEventServlet::doGet(HttpServletRequest& request, HttpServletResponse& response)
{
    doPost(request, response);
}
