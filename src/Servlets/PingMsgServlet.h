// Servlet for room stations' heartbeats ("/pingmsg").
#pragma once

#include "HttpServlet.h"

class PingMsgServlet : public HttpServlet
{
public:
    void doPost(HttpServletRequest& request, HttpServletResponse& response) override;
    void doGet(HttpServletRequest& request, HttpServletResponse& response) override;
};
