/*
 * Serves the data folder's "namesched.src", else its "namelist.src", as a name list. The whole
 * file is read into pieces first so that TextReadingDecider sees every piece before one narrowing
 * is chosen; then each piece is narrowed, trimmed and sent unless empty. Answers 400 when the
 * network is off or the file cannot be opened.
 */
#include "NameListServlet.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <wx/filefn.h>

#include "AppValues.h"
#include "Database.h"
#include "TextReading.h"

namespace {

const char* const kBlanks = " \t\r\n\v\f";

std::string Trimmed(const std::string& line)
{
    const size_t first = line.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return std::string();
    // Example: "  ab \r\n" gives first 2 and last 3, so substr(2, 2) is "ab".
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
    // The deleter closes the file on every return.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.utf8_string().c_str(), "rb"), &std::fclose);
    if (!file) {
        response.setStatus(400);
        return;
    }
    // Stations read narrow text; a file put in the data folder by hand (or
    // a schedule copied there by an older version) may be UTF-8.
    std::string buffer(static_cast<size_t>(kMaxLine) + 1, '\0');
    std::vector<std::string> pieces;
    TextReadingDecider decider;
    // fgets keeps the newline in the piece; Trimmed removes it later.
    while (std::fgets(buffer.data(), kMaxLine + 1, file.get())) {
        pieces.emplace_back(buffer.c_str());
        decider.Feed(pieces.back());
    }
    // The verdict is taken only after the last piece has been fed.
    NarrowLineReader reader(decider.Reading());
    PrintWriter& out = response.getWriter();
    for (const std::string& piece : pieces) {
        const std::string line = Trimmed(reader.Narrow(piece));
        if (!line.empty())
            out.println(line);
    }
    response.setStatus(200);
}

void NameListServlet::doGet(HttpServletRequest& request, HttpServletResponse& response)
{
    doPost(request, response);
}
