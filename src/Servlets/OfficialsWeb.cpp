#include "OfficialsWeb.h"

#include <unistd.h>

#include "HttpServer.h"
#include "HttpServlet.h"
#include "LogFile.h"
#include "Narrow.h"
#include "TournamentModel.h"

namespace officials_web {

namespace {

bool ValidUtf8(const std::string& bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        int follow = 0;
        if (c < 0x80)
            follow = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            follow = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            follow = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            follow = 3;
        else
            return false;
        if (i + static_cast<std::size_t>(follow) >= bytes.size())
            return false;
        for (int k = 1; k <= follow; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80)
                return false;
        i += static_cast<std::size_t>(follow) + 1;
    }
    return true;
}

std::string WebRoot()
{
    if (theTournamentModel)
        return theTournamentModel->WebRootPath();
    char folder[1024];
    return getcwd(folder, sizeof folder) ? std::string(folder) + "/web" : std::string("web");
}

} // namespace

wxString FieldText(const std::string& bytes)
{
    if (ValidUtf8(bytes)) {
        // wx refuses what the quick check lets through (overlong forms,
        // surrogates): those bytes are read as Windows-1252 too.
        const wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
        if (!text.empty() || bytes.empty())
            return text;
    }
    return fromNarrow(bytes);
}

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
    response.setStatus(200);
}

} // namespace officials_web
