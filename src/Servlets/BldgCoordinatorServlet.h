// The building coordinator's pages ("/bldgcoord") and the room-status table
// its building page reloads ("/bldg_handler"); one class, registered at both
// paths, told apart by the request's path.  Only for logged-in officials.
//
// Everything shown comes from stations or the tournament file and is
// HTML-escaped; building names in links are percent-encoded; a room's link
// to its station's own web server is given only for an IPv4 address.
#pragma once

#include <cstdint>
#include <string>

#include <wx/string.h>

#include "HttpServlet.h"

class BldgCoordinatorServlet : public HttpServlet
{
public:
    void doPost(HttpServletRequest& request, HttpServletResponse& response) override;
    void doGet(HttpServletRequest& request, HttpServletResponse& response) override;

    // The building list (every building of the registry and "All").
    static std::string BuildingList();
    // The room-status table for bldg ("All": every building) at time now;
    // "<center>Building not found.</center>" when no building matches.
    static std::string RoomTable(const wxString& bldg, std::int64_t now);
};
