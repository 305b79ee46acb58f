// Servlet for the score events that room stations send ("/scoreevent").
#pragma once

#include "HttpServlet.h"

class ScoreEventServlet : public HttpServlet
{
public:
    void doPost(HttpServletRequest& request, HttpServletResponse& response) override;
    void doGet(HttpServletRequest& request, HttpServletResponse& response) override;
};
