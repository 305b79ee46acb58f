#include "APIServlet.h"

void APIServlet::doPost(HttpServletRequest& request, HttpServletResponse& response)
{
    response.setStatus(404);
}

void APIServlet::doGet(HttpServletRequest& request, HttpServletResponse& response)
{
    doPost(request, response);
}
