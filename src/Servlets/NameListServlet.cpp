#include "NameListServlet.h"

#include <cstdio>
#include <memory>

#include <wx/filefn.h>

#include "AppValues.h"
#include "Database.h"

namespace {

const char* const kBlanks = " \t\r\n\v\f";

std::string Trimmed(const std::string& line)
{
    const size_t first = line.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return std::string();
    return line.substr(first, line.find_last_not_of(kBlanks) - first + 1);
}

} // namespace

void NameListServlet::doPost(HttpServletRequest& request, HttpServletResponse& response)
{
    if (networkOff.load()) {
        response.setStatus(400);
        return;
    }
    const wxString folder = GetDataFolder();
    wxString path = folder + "namesched.src";
    if (!wxFileExists(path))
        path = folder + "namelist.src";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.utf8_string().c_str(), "rb"), &std::fclose);
    if (!file) {
        response.setStatus(400);
        return;
    }
    std::string buffer(static_cast<size_t>(kMaxLine) + 1, '\0');
    PrintWriter& out = response.getWriter();
    while (std::fgets(buffer.data(), kMaxLine + 1, file.get())) {
        const std::string line = Trimmed(buffer.c_str());
        if (!line.empty())
            out.println(line);
    }
    response.setStatus(200);
}

void NameListServlet::doGet(HttpServletRequest& request, HttpServletResponse& response)
{
    doPost(request, response);
}
