#include "PingMsgServlet.h"

void PingMsgServlet::doPost(HttpServletRequest& request, HttpServletResponse& response)
{
    response.setStatus(404);
}

void PingMsgServlet::doGet(HttpServletRequest& request, HttpServletResponse& response)
{
    doPost(request, response);
}
