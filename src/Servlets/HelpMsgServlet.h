// Servlet for room stations' help messages ("/helpmsg").
#pragma once

#include "HttpServlet.h"

class HelpMsgServlet : public HttpServlet
{
public:
    void doPost(HttpServletRequest& request, HttpServletResponse& response) override;
    void doGet(HttpServletRequest& request, HttpServletResponse& response) override;
};
