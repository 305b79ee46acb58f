// Servlet for the name list a station downloads ("/namelist"): the data
// folder's schedule file "namesched.src", else its "namelist.src", served
// line by line with the white space around each line removed and empty
// lines left out.
#pragma once

#include <string>

#include "HttpServlet.h"

class NameListServlet : public HttpServlet
{
public:
    // The longest piece of a line read at once; a longer line is served as
    // several lines of at most this length.
    static constexpr int kMaxLine = 32764;

    void doPost(HttpServletRequest& request, HttpServletResponse& response) override;
    void doGet(HttpServletRequest& request, HttpServletResponse& response) override;
};
