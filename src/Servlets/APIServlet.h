// Servlet for the quiz data as JSON ("/api/v1/quizdata").
#pragma once

#include "HttpServlet.h"

class APIServlet : public HttpServlet
{
public:
    void doPost(HttpServletRequest& request, HttpServletResponse& response) override;
    void doGet(HttpServletRequest& request, HttpServletResponse& response) override;
};
