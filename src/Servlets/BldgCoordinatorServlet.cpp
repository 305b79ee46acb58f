#include "BldgCoordinatorServlet.h"

#include <cstdio>
#include <ctime>
#include <strings.h>
#include <unordered_map>
#include <vector>

#include "BldgInfo.h"
#include "HttpServer.h"
#include "HttpSession.h"
#include "LoginState.h"
#include "MLTemplate.h"
#include "Narrow.h"
#include "OfficialsWeb.h"
#include "RoomInfo.h"
#include "TextReading.h"
#include "UrlCodec.h"
#include "ZvClock.h"

using namespace officials_web;

namespace {

// A record older than this gives no row.
constexpr std::int64_t kRoomForgottenSeconds = 3600;
// A quiz that has not moved for this long, and has not reached its end, is
// flagged when the station reports no status of its own.
constexpr std::int64_t kRoomStalledSeconds = 300;
// A station reporting a question below this one is still mid-quiz. At 21 or beyond, no stall is
// flagged.
constexpr int kLastQuestion = 21;

// A station's address as a link target: only digits and dots (IPv4).
bool IsIpv4Text(const wxString& address)
{
    if (address.empty())
        return false;
    for (wxUniChar c : address)
        if (!((c >= '0' && c <= '9') || c == '.'))
            return false;
    return true;
}

std::string Cell(const wxString& text)
{
    // The text is HTML-escaped, so a stored name cannot add markup to the table.
    return "<td>" + HtmlText(text) + "</td>";
}

std::string RecordRow(const RoomInfo::Fields& room, std::int64_t now)
{
    std::string row;
    // Only an address that passes IsIpv4Text becomes a link, to port 6258 on that station;
    // otherwise the room name is plain text.
    if (IsIpv4Text(room.ipAddress))
        row = "<tr><td><a href=\"http://" + Utf8(room.ipAddress) + ":6258\">" + HtmlText(room.room) + "</a></td>";
    else
        row = "<tr>" + Cell(room.room);

    const std::time_t clientTime = static_cast<std::time_t>(room.clientTime);
    struct tm local {};
    // The station's reported time is shown as local hours and minutes, zero-padded, so 9:05 prints
    // as "09:05".
    localtime_r(&clientTime, &local);
    char text[64];
    std::snprintf(text, sizeof text, "<td>%2.2d:%2.2d</td>", local.tm_hour, local.tm_min);
    row += text;
    row += Cell(room.tournament) + Cell(room.division) + Cell(room.round);
    row += "<td>" + std::to_string(room.question) + "</td>";
    row += "<td>" + std::to_string(room.pendingJobs) + "</td>";
    wxString status = room.status;
    // A station's own status always wins. Without one, a station last heard from at 1000, checked
    // at now = 1400 on question 12, is flagged because 1000 + 300 < 1400.
    if (status.empty() && room.lastContact + kRoomStalledSeconds < now && room.question < kLastQuestion)
        status = "Quiz stalled?? Late??";
    row += Cell(status) + "</tr>";
    return row;
}

} // namespace

std::string BldgCoordinatorServlet::BuildingList()
{
    // "All" is listed first, and it links to every building's rooms at once.
    std::string list = "<center><table border=0><tr><td><a href=\"/bldgcoord?bldg=All\">All</a></td></tr>";
    // Buildings are read in index order until At returns null.
    for (int i = 0; BldgInfo* building = BldgInfo::At(i); ++i) {
        const wxString name = building->GetName();
        // The name is URL-encoded for the query and then HTML-escaped, because it sits inside an
        // attribute.
        list += "<tr><td><a href=\"/bldgcoord?bldg=" + htmlEscape(UrlEncode(Utf8(name))) + "\">" + HtmlText(name) +
                "</a></td></tr>";
    }
    list += "</table></center>";
    return list;
}

std::string BldgCoordinatorServlet::RoomTable(const wxString& wanted, std::int64_t now)
{
    // "all" in any case selects every building.
    const bool all = wanted.CmpNoCase("all") == 0;
    std::string table = "<center><table border=1>";
    table += "<th>Room</th><th>Chkd In</th><th>Tournament</th><th>Division</th>";
    table += "<th>Round</th><th>Question</th><th>Pending</th><th>Status/Error</th>";
    // The registry is read once per page and its records found by room name
    // (any case), in the registry's order: a walk of every record for every
    // listed room would cost rooms times records under a flood.
    std::unordered_map<std::wstring, std::vector<RoomInfo::Fields>> byRoom;
    for (int r = 0; RoomInfo* record = RoomInfo::At(r); ++r) {
        RoomInfo::Fields room = record->Snapshot();
        byRoom[room.room.Lower().ToStdWstring()].push_back(std::move(room));
    }
    bool anyBuilding = false;
    for (int b = 0; BldgInfo* building = BldgInfo::At(b); ++b) {
        // Other building names are matched ignoring case, like room names.
        if (!all && building->GetName().CmpNoCase(wanted) != 0)
            continue;
        anyBuilding = true;
        for (int slot = 0; slot < BldgInfo::Slots; ++slot) {
            const wxString roomName = building->GetRoomName(slot);
            if (roomName.empty())
                continue;
            // The lookup uses the same lower-casing as the keys, so room names match whatever
            // their case.
            const auto records = byRoom.find(roomName.Lower().ToStdWstring());
            if (records != byRoom.end()) {
                for (const RoomInfo::Fields& room : records->second)
                    if (room.lastContact + kRoomForgottenSeconds >= now)
                        table += RecordRow(room, now);
            } else
                table += "<tr>" + Cell(roomName) +
                         "<td>?? </td><td>?? </td><td>?? </td><td>?? </td><td>?? </td><td>?? </td><td>?? </td></tr>";
        }
    }
    // Also returned when there are no buildings at all, even for "all".
    if (!anyBuilding)
        return "<center>Building not found.</center>";
    table += "</table></center>";
    return table;
}

void BldgCoordinatorServlet::doGet(HttpServletRequest& request, HttpServletResponse& response)
{
    doPost(request, response);
}

void BldgCoordinatorServlet::doPost(HttpServletRequest& request, HttpServletResponse& response)
{
    MLTemplate page(TemplatePath("bldgcoord.html"));
    HttpSession* session = request.getSession(true);
    // Without a session there is no login state to check, so the request ends here.
    if (!session) {
        WriteSessionFailure(response);
        return;
    }
    const std::string path = request.getPath();
    // Paths are compared ignoring case. Any other path gets 200 with an empty body.
    const bool coordinatorPage = strcasecmp(path.c_str(), "/bldgcoord") == 0;
    const bool roomTable = strcasecmp(path.c_str(), "/bldg_handler") == 0;
    SetHtmlUtf8(response);
    response.setStatus(200);
    // Not logged in: the coordinator page remembers itself as the page to return to and redirects
    // to login. The room table, fetched into a page, gets a short notice instead.
    if (!SessionLoggedIn(session)) {
        if (coordinatorPage) {
            session->setAttribute("/Login/nexturl", "/bldgcoord");
            response.sendRedirect("/login");
        } else if (roomTable) {
            response.getWriter().println("<center>Please login</center>");
        }
        return;
    }

    const wxString bldg = DecodeText(request.getParameter("bldg"));
    PrintWriter& out = response.getWriter();
    // Without a building, the page lists the buildings and adds a notice when there are none.
    if (coordinatorPage && bldg.empty()) {
        if (!BldgInfo::At(0))
            page.replace("<!ERRMSG>", "<br><br><center>No buildings are available.</center>");
        page.replace("<!BLDGNAMES>", BuildingList());
        out.println(page.getText());
    } else if (coordinatorPage) {
        // Escaped once here and reused for the heading and every hidden field.
        const std::string b = HtmlText(bldg);
        page.replace("<!BLDGNAMES>", "<center><h2>" + b + "</h2></center>");
        page.replace("<!BLDGCOORDROOM>", "<div class=\"bscrollable\" id=\"bldg_area\"></div><input type=\"hidden\" value=\"" +
                                             b + "\" name=\"bldg\" id=\"bldg\" />");
        page.replace("<!CHATAREA>",
                     "<div class=\"scrollable\" id=\"chat_area\"></div><hr/>"
                     "<input type=\"text\" name=\"chat_entry\" id=\"chat_entry\" size=32/>"
                     "<input type=\"hidden\" value=\"" +
                         b + "\" name=\"chat_bldgroom\" id=\"chat_bldgroom\" />" + "<input type=\"hidden\" name=\"bldg\" value=\"" +
                         b + "\">" + "<input type=\"submit\" value=\"Send\" name=\"chat_button\" id=\"chat_button\" onclick=\"\"/>");
        out.println(page.getText());
    } else if (roomTable) {
        // Only the table is sent, with no page template, as the fragment the coordinator page
        // fetches.
        out.println(RoomTable(bldg, zv::NowSeconds()));
    }
}
