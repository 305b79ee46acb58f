// Servlet for the name list a station downloads ("/namelist").
#pragma once

#include "HttpServlet.h"

class NameListServlet : public HttpServlet
{
public:
    void doPost(HttpServletRequest& request, HttpServletResponse& response) override;
    void doGet(HttpServletRequest& request, HttpServletResponse& response) override;
};
