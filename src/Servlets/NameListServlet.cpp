#include "NameListServlet.h"

void NameListServlet::doPost(HttpServletRequest& request, HttpServletResponse& response)
{
    response.setStatus(404);
}

void NameListServlet::doGet(HttpServletRequest& request, HttpServletResponse& response)
{
    doPost(request, response);
}
