#include "HelpMsgServlet.h"

void HelpMsgServlet::doPost(HttpServletRequest& request, HttpServletResponse& response)
{
    response.setStatus(404);
}

void HelpMsgServlet::doGet(HttpServletRequest& request, HttpServletResponse& response)
{
    doPost(request, response);
}
