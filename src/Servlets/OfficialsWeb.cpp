/*
 * Helpers shared by the officials' pages: templates are found under the tournament model's web
 * root, or under the working directory's "web" folder when there is no model. Other helpers mark
 * answers as UTF-8 HTML and write the session-failure and unreadable-file answers.
 */
#include "OfficialsWeb.h"

#include <unistd.h>

#include "HttpServer.h"
#include "HttpServlet.h"
#include "LogFile.h"
#include "Narrow.h"
#include "TournamentModel.h"

namespace officials_web {

namespace {

std::string WebRoot()
{
    if (theTournamentModel)
        return theTournamentModel->WebRootPath();
    char folder[1024];
    // If getcwd fails, for example because the path does not fit in 1024 bytes, the relative "web"
    // is used.
    return getcwd(folder, sizeof folder) ? std::string(folder) + "/web" : std::string("web");
}

} // namespace

std::string HtmlText(const wxString& text)
{
    return htmlEscape(Utf8(text));
}

std::string TemplatePath(const std::string& fileName)
{
    return WebRoot() + "/templates/" + fileName;
}

void SetHtmlUtf8(HttpServletResponse& response)
{
    response.setHeader("Content-Type", "text/html; charset=utf-8");
}

void WriteSessionFailure(HttpServletResponse& response)
{
    logError(ZV_HERE, "Unable to get session");
    SetHtmlUtf8(response);
    PrintWriter& out = response.getWriter();
    out.println(htmlHeaderShort(0));
    out.println("<CENTER><H3>Login Manager</H3></CENTER>\n");
    out.println("<HR><CENTER>");
    out.println("<H4>Unable to get session</H4></CENTER>");
    out.println(htmlFooter());
    // The session failure is answered as a page with status 200, not as an error status.
    response.setStatus(200);
}

void AnswerUnreadable(HttpServletResponse& response, AnswerForm form)
{
    if (form == AnswerForm::Json)
        response.getWriter().println("{\"error\":\"The tournament file could not be read.\"}");
    else
        response.getWriter().println("<html><body><p>The tournament file could not be read.</p></body></html>");
    response.setStatus(503);
}

} // namespace officials_web
